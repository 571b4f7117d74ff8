/*
 * Carries out the table commands that reach inf_table_action, dividing the work over two
 * connections. Creating and dropping run on the group's connection: use_group makes it current and
 * begins a transaction, and end_group commits or rolls back and returns to the session's
 * connection. Shared and exclusive locks, deletes and row counts run on the session's connection,
 * which each of them selects first. Failures travel as -1 with the reason in `dbs_errno`.
 */
#include "driver/informix/table_actions.h"

#include "db/common/commands.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/parameter_files.h"
#include "driver/framework/server/session.h"
#include "driver/informix/batch_clear.h"
#include "driver/informix/connections.h"
#include "driver/informix/cursors.h"
#include "driver/informix/ddl_text.h"
#include "driver/informix/errors.h"
#include "driver/informix/group_commands.h"
#include "driver/informix/library.h"
#include "driver/informix/names.h"
#include "driver/informix/operations.h"
#include "driver/informix/records.h"
#include "driver/informix/settings.h"
#include "driver/informix/statistics.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// Takes the place of an index number in the argument, so an index with this number could not be
// asked for on its own.
constexpr int32_t kAllIndexes = 9999;

// These values go into the lock text and into `table.lock_mode`. The command's own arguments are
// numbered differently, and lock_table maps them.
enum LockMode : int32_t { kLockShared = 2, kLockExclusive = 4, kLockOnGroup = 8 };

// Needs `layer_data` to be set, which inf_table_action checks before it starts an action.
inf_session& session_of(const dbs_table& table) {
    return static_cast<inf_session&>(*table.session.layer_data);
}

/// Begins the group's transaction where the database logs without ANSI rules and none is open.
int begin_group(const inf_session& session) {
    // An ANSI database begins its transactions implicitly, so no BEGIN WORK is sent there.
    return session.ansi ? 0 : inf_group_command(StatementCode::kBeginWork, session);
}

// On success the group's connection stays current with its transaction open, so the caller has to
// finish with end_group. lock_on_group is the exception: it leaves the transaction open to keep
// its lock.
int use_group(const inf_session& session) {
    return inf_use_group_connection(session) < 0 ? -1 : begin_group(session);
}

/// Ends the group's transaction and makes the session's connection current again.
int end_group(const inf_session& session, bool commit) {
    int result = 0;
    {
        const KeepErrno keep;
        result = inf_group_command(commit ? StatementCode::kCommitWork : StatementCode::kRollbackWork, session);
    }
    const KeepErrno keep;
    // The switch is attempted even when the commit failed, so that session work does not continue
    // on the group's connection. Failing to switch gives -1 even after a good commit.
    if (inf_use_session_connection(session) < 0) return -1;
    return result;
}

/// Commits the group's transaction and keeps its connection current.
int commit_group(const inf_session& session) {
    return inf_group_command(StatementCode::kCommitWork, session);
}

/// A text that the table's record always has what it needs for.
std::string standard_text(StatementCode code, const StatementArguments& arguments) {
    return inf_statement_text(code, arguments).value_or("");
}

int group_execute(const dbs_table& table, const std::string& text) {
    return inf_group_execute(session_of(table), text);
}

int session_execute(const dbs_table& table, const std::string& text) {
    if (inf_use_session_connection(session_of(table)) < 0) return -1;
    return inf_execute_immediate(text);
}

/// Runs the table's statement of the session's pool, which is prepared once while the text stays the same.
int pooled_execute(const dbs_table& table, const std::string& text) {
    inf_session& session = session_of(table);
    if (inf_use_session_connection(session) < 0) return -1;
    // No link is passed: the table's address is the owner, by which the next lock finds the entry
    // again and drop_table releases it.
    inf_q_info* entry = get_q_info(session, nullptr, kPoolLockStatement, &table);
    if (!entry) return -1;
    // A second lock with the same text goes straight to the execute. When the text differs, the
    // same entry is prepared anew.
    if ((!(entry->flags & kEntryStatementMade) || entry->text != text) && inf_pool_prepare(text, *entry, session) < 0)
        return -1;
    return inf_pool_execute(*entry);
}

// A table without storage parameters gets an empty text, not an error.
std::string storage(const dbs_table& table, int index) {
    return qdb_read_storage_params(table.dd.name, table.dd.phys_compnr, index).value_or("");
}

int create_indexes(dbs_table& table, int32_t& argument) {
    const dbs_dd& dd = table.dd;
    // The number is checked before the group's connection is touched, so an unknown index needs no
    // rollback.
    if (argument != kAllIndexes && !dbs_dd_find_index(dd, argument)) return dbs_fail(E_QDM_BAD_KEY);
    if (use_group(session_of(table)) < 0) return -1;
    const std::string table_storage = storage(table, kWholeTable);
    for (const dbs_index& index : dd.indexes) {
        // Indexes without kIndexDefined are passed over. Asking for just such a one succeeds and
        // creates nothing.
        if ((argument != kAllIndexes && index.number != argument) || !index.has(kIndexDefined)) continue;
        if (inf_execute_immediate(inf_create_index_text(dd, index, table_storage, storage(table, index.number))) < 0) {
            if (dbs_errno == E_QDM_NO_TABLE) dbs_errno = 109;
            end_group(session_of(table), false);
            // Tells the caller which index failed. With indexes 1, 2 and 3 and a failure at 2,
            // index 1 stays, 3 is not tried and the argument comes back as 2.
            argument = index.number;
            return -1;
        }
        // One by one, so that the indexes made stay made when a later one fails.
        if (argument == kAllIndexes && (commit_group(session_of(table)) < 0 || use_group(session_of(table)) < 0))
            return -1;
    }
    // For a single index this is its commit. For all of them it ends the empty transaction that
    // was begun after the last one.
    return end_group(session_of(table), true);
}

int drop_index(dbs_table& table, int32_t number) {
    const dbs_index* index = dbs_dd_find_index(table.dd, number);
    if (!index) return dbs_fail(E_QDM_BAD_KEY);
    // create_indexes never makes such an index, so there is nothing to drop and the command
    // succeeds.
    if (!index->has(kIndexDefined)) return 0;
    return group_execute(table, inf_drop_index_text(table.dd, *index));
}

int create_table(dbs_table& table, bool without_indexes) {
    // The text is built before a connection is chosen, so a failure here leaves no transaction to
    // end.
    const std::optional<std::string> text = inf_create_table_text(table.dd, storage(table, kWholeTable));
    if (!text) return -1;
    if (use_group(session_of(table)) < 0) return -1;
    const std::string grant =
        standard_text(StatementCode::kGrantRights, {.dd = &table.dd, .user = inf_accounts().user.name});
    // Table and grant share a transaction, so a failed grant does not leave behind a table that
    // the user has no rights to.
    if (inf_execute_immediate(*text) < 0 || inf_execute_immediate(grant) < 0) {
        end_group(session_of(table), false);
        return -1;
    }
    // The table is committed before its indexes are made, so it stays when one of them fails.
    if (end_group(session_of(table), true) < 0) return -1;
    if (without_indexes) return 0;
    int32_t all = kAllIndexes;
    return create_indexes(table, all);
}

int drop_table(dbs_table& table) {
    inf_session& session = session_of(table);
    if (inf_use_session_connection(session) < 0) return -1;
    // The pooled lock statement, the cursors and the cached statements of this session are given
    // up first, so that it holds nothing on the table when the group's connection drops it. The
    // session's connection must be current for this, as the pool frees on whichever one is.
    release_qinfo(&table, session, nullptr);
    if (inf_close_cursors_on(table.session, table.dd) < 0) return -1;
    if (session.cache) {
        if (inf_use_session_connection(session) < 0) return -1;
        session.cache->purge_table(table.dd.phys_name, static_cast<int16_t>(table.dd.phys_compnr));
    }
    if (group_execute(table, standard_text(StatementCode::kDropTable, {.dd = &table.dd})) < 0) return -1;
    // The lock went with the table; a leftover mode would make clear_references skip its own lock.
    table.lock_mode = 0;
    return 0;
}

/// The lock for a drop is the group's: it holds in the group's transaction, across the session's commits, until the
/// drop or another piece of the group's work commits it, or an abort rolls it back.
int lock_on_group(const dbs_table& table, const std::string& text) {
    const inf_session& session = session_of(table);
    if (use_group(session) < 0) return -1;
    if (inf_execute_immediate(text) < 0) {
        end_group(session, false);
        return -1;
    }
    // Only the connection changes. A commit at this point would release the lock.
    return inf_use_session_connection(session);
}

int lock_table(dbs_table& table, int32_t argument) {
    int32_t mode = 0;
    int result = 0;
    // Argument 0 gives mode 2, argument 2 gives mode 4 and argument 1 gives mode 8. Modes 2 and 4
    // run on the session's connection through the pool, mode 8 on the group's.
    switch (argument) {
        case 0: mode = kLockShared; break;
        case 2: mode = kLockExclusive; break;
        case 1: mode = kLockOnGroup; break;
        default:
            log_mesg("LOCK_TABLE", 0, "Incorrect argument in lock_table (mode = %d)\n", argument);
            return dbs_fail(E_QDM_BAD_ARGUMENT);
    }
    const std::string text = standard_text(StatementCode::kLockTable, {.dd = &table.dd, .number = mode});
    result = mode == kLockOnGroup ? lock_on_group(table, text) : pooled_execute(table, text);
    if (result < 0) {
        // Both lock conflicts are reported as one code, so callers need to test only for a locked
        // table.
        if (dbs_errno == E_QDM_NOT_EXCLUSIVE || dbs_errno == E_QDM_LOCKED) dbs_errno = E_QDM_TABLE_LOCKED;
        return -1;
    }
    // Recorded only after the lock is held, because clear_references trusts this value.
    table.lock_mode = mode;
    return 0;
}

int clear_table(dbs_table& table) {
    // The exclusive lock comes first, so a table in use by others is refused before the delete
    // starts.
    if (lock_table(table, 2) < 0) return -1;
    if (session_execute(table, standard_text(StatementCode::kDeleteRows, {.dd = &table.dd})) < 0) {
        // A table that was already empty counts as cleared.
        if (dbs_errno == E_QDM_NO_RECORD) return dbs_errno = 0;
        if (dbs_errno == E_QDM_NOT_EXCLUSIVE || dbs_errno == E_QDM_LOCKED) dbs_errno = E_QDM_TABLE_LOCKED;
        return -1;
    }
    return 0;
}

/// Argument 1 clears in rounds that commit on their own, where the resource `use_cleartable_autocommit` asks for it.
int clear_table(dbs_table& table, int32_t argument) {
    if (argument != 0 && argument != 1) {
        log_mesg("DB_CLEAR_TABLE", 0, "Incorrect argument in clear_table (mode = %d)\n", argument);
        return dbs_fail(E_QDM_BAD_ARGUMENT);
    }
    // Without the resource, argument 1 falls back to the single delete under one lock.
    if (argument == 0 || inf_resources().use_cleartable_autocommit == 0) return clear_table(table);
    return inf_clear_table_in_batches(
        table, {[](dbs_table& t) { return lock_table(t, 2); }, [](dbs_table& t) { return clear_table(t); }});
}

/// Sets both reference counters of every row to 0.
int clear_references(dbs_table& table) {
    const dbs_dd& dd = table.dd;
    if (!dd.refcntd || !dd.refcntu) return dbs_internal_error(Condition::kIllegal, {dd.phys_name});
    // A shared or group lock is not enough: the update runs on the session's connection, so an
    // exclusive lock is taken there unless the table already has one.
    if (table.lock_mode != kLockExclusive && lock_table(table, 2) < 0) return -1;
    const std::string text = standard_text(StatementCode::kClearReferences, {.dd = &dd});
    if (session_execute(table, text) < 0 && dbs_errno != E_QDM_NO_RECORD) return -1;
    return dbs_errno = 0;
}

int count_rows(dbs_table& table, int32_t& count) {
    if (inf_use_session_connection(session_of(table)) < 0) return -1;
    NameNumbers& names = inf_names_of(session_of(table));
    // The names are fresh numbers outside the pool, since this statement lives only for the call.
    const int32_t statement = names.next_statement(), cursor = names.next_cursor();
    const std::string text = standard_text(StatementCode::kCountRows, {.dd = &table.dd});
    // Set before the first step, so a count that fails early leaves 0. Through inf_table_action
    // this is the command's argument, whose incoming value is lost.
    count = 0;
    int16_t indicator = 0;
    char name[] = "count(*)";
    // The descriptor points at `count` itself, so the fetch writes the four-byte result straight
    // to the caller.
    esql::DescriptorEntry entry{esql::kHostInteger, 4, reinterpret_cast<char*>(&count), &indicator, name, {}};
    esql::Descriptor row{1, &entry, {}};
    int result = inf_prepare(statement, text, 0);
    if (result == 0) result = inf_declare(statement, cursor, 0);
    if (result == 0) result = inf_open(cursor, nullptr, 0);
    // Only a cursor that was opened is closed, whatever the fetch returned. The free further down
    // runs on each path, also after a failed prepare.
    if (result == 0) {
        result = inf_fetch(cursor, &row, 0);
        const KeepErrno keep;
        inf_close(cursor);
    }
    const KeepErrno keep;
    inf_free(statement, cursor, kInfFreeBoth);
    dbs_log_trace("\nIn count_rows '%d' -> ", count);
    return result;
}

int update_statistics(dbs_table& table) {
    // A setting of 0 switches the command off, and it still reports success.
    if (inf_resources().inf_update_statistics == 0) return 0;
    if (use_group(session_of(table)) < 0) return -1;
    // A result of 1, a file with nothing for the company, is not a failure and goes on to the
    // commit.
    if (inf_update_statistics(table.dd) < 0) {
        end_group(session_of(table), false);
        return -1;
    }
    return end_group(session_of(table), true);
}

}  // namespace

int inf_group_execute(const inf_session& session, const std::string& text) {
    if (use_group(session) < 0) return -1;
    if (inf_execute_immediate(text) < 0) {
        end_group(session, false);
        return -1;
    }
    return end_group(session, true);
}

int inf_group_ddl(const inf_session& session, const std::string& text) {
    dbs_log_trace("In DDL Statement Execution\n");
    dbs_log_trace("Setting Group Connection ...");
    // The same course as inf_group_execute, spelled out so that each step is traced. It differs at
    // the end: failing to get back to the session's connection is traced but does not change the
    // result.
    if (inf_use_group_connection(session) < 0) {
        dbs_log_trace("Failed\n");
        return -1;
    }
    dbs_log_trace("Done\n");
    if (begin_group(session) < 0) {
        dbs_log_trace("Begin Work failed\n");
        const KeepErrno keep;
        inf_use_session_connection(session);
        return -1;
    }
    int result = inf_execute_immediate(text) < 0 ? -1 : 0;
    if (result == 0) {
        result = inf_group_command(StatementCode::kCommitWork, session);
    } else {
        const KeepErrno keep;
        inf_group_command(StatementCode::kRollbackWork, session);
    }
    dbs_log_trace("Setting User Connection ...");
    {
        const KeepErrno keep;
        dbs_log_trace(inf_use_session_connection(session) < 0 ? "Failed\n" : "Done\n");
    }
    dbs_log_trace("Out DDL Statement Execution\n");
    return result;
}

int inf_create_single_row_table(dbs_session& session) {
    if (!session.layer_data) return dbs_internal_error(Condition::kIllegal);
    const inf_session& own = static_cast<const inf_session&>(*session.layer_data);
    const std::optional<std::string> parameters = qdb_read_storage_params("ttadv000", 0, kWholeTable);
    if (!parameters || use_group(own) < 0) return -1;
    const std::string name = inf_single_row_table_name(inf_accounts().group.name);
    const std::string create =
        formatted("create table %s ( X char(1) ) %s", name.c_str(), inf_storage_clauses(*parameters).dbspace.c_str());
    if (inf_execute_immediate(create) < 0) {
        // Noted before the rollback, which runs commands of its own. An existing table counts as
        // success, so the call can be repeated.
        const bool exists = dbs_errno == E_QDM_TABLE_EXIST;
        end_group(own, false);
        return exists ? dbs_errno = 0 : -1;
    }
    const std::string grant = formatted("grant select on %s to %s", name.c_str(), inf_accounts().user.name.c_str());
    // Create, grant and insert share one transaction. A table left without its row would be
    // accepted as finished by the next call, which stops at "exists".
    if (inf_execute_immediate(grant) < 0 || inf_execute_immediate("insert into " + name + " values ( 'x' )") < 0) {
        end_group(own, false);
        return -1;
    }
    return end_group(own, true);
}

int inf_table_action(dbs_table& table, uint32_t word, int32_t& argument) {
    if (!table.session.layer_data) return dbs_internal_error(Condition::kIllegal, {int64_t{word}});
    // `argument` goes both ways: count_rows returns the count in it and create_indexes the number
    // of the index that failed. For T_CRTBL, 1 leaves the indexes out.
    switch (command_code(word)) {
        case T_CRIDX: return create_indexes(table, argument);
        case T_DRIDX: return drop_index(table, argument);
        case T_CRTBL: return create_table(table, argument == 1);
        case T_CLTBL: return clear_table(table, argument);
        case T_CLREF: return clear_references(table);
        case T_DRTBL: return drop_table(table);
        case T_LOCK: return lock_table(table, argument);
        case T_NRROWS: return count_rows(table, argument);
        case T_STATS: return update_statistics(table);
        // The start and end of a load need no work here and are accepted, whereas unknown commands
        // are an internal error.
        case T_LD_START:
        case T_LD_END: return 0;
        default: return dbs_internal_error(Condition::kNotImplemented, {int64_t{word}});
    }
}

}  // namespace tarv::driver
