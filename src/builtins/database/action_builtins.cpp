/*
 * Carries out the row and table commands that programs call as db.* built-ins, and answers
 * questions about the last error. Row built-ins pass through bi_row_action, which picks the
 * command for the lock mode, and row_action, which moves data between record and columns around
 * the database call. Table built-ins pass through bi_table_action. Both paths share `qdm_errno` as
 * the outcome: it is reset before the work, handed to handle_failure when set, and turned into the
 * program's result by report_outcome. The table entry keeps its own copy in `last_error`, so that
 * db.error can be asked about one table.
 */
#include "builtins/database/column_values.h"
#include "builtins/database/error_handling.h"
#include "builtins/database/families.h"
#include "builtins/database/profiling.h"
#include "builtins/database/session.h"
#include "builtins/database/tables.h"
#include "db/client/client.h"
#include "db/common/commands.h"
#include "db/common/row_action.h"
#include "vm/debug_flags.h"
#include "vm/objects/quick_access.h"
#include "vm/process/scheduler.h"
#include "vm/settings.h"

namespace tarv::builtins {
namespace {

// The values a program passes as the mode argument. Any other number, 0 included, selects the
// plain command without an error.
enum LockMode : int32_t { kLock = 1, kDelayedLock = 2, kRetry = 3 };

/// A row built-in's command, and what it becomes under each LockMode.
struct RowCommands {
    RowCommand plain, locked, delayed, retry;
};

constexpr RowCommands commands_of(RowCommand plain) {
    switch (plain) {
        // The three writes have no separate locked form, and insert has no delayed one either, so
        // those places repeat the plain command.
        case DB_DELETE: return {plain, plain, DB_DELETE_DELAYED, DB_DELETE_INTERNAL};
        case DB_INSERT: return {plain, plain, plain, DB_INSERT_INTERNAL};
        case DB_UPDATE: return {plain, plain, DB_UPDATE_DELAYED, DB_UPDATE_INTERNAL};
        case DB_CHECK_ROW_CHANGED: return {plain, plain, plain, plain};
        default: {
            // Read commands lie in pairs, plain then locked, while the delayed and internal ranges
            // hold one command per pair. For a plain command at DB_FIRST + 4 the position is 2,
            // which gives DB_FIRST + 5, DB_FIRST_DELAYED + 2 and DB_FIRST_INTERNAL + 2. A new read
            // command must keep the same order in all three ranges.
            const int position = (plain - DB_FIRST) / 2;
            return {plain, static_cast<RowCommand>(plain + 1), static_cast<RowCommand>(DB_FIRST_DELAYED + position),
                    static_cast<RowCommand>(DB_FIRST_INTERNAL + position)};
        }
    }
}

RowCommand lock_mode_command(const RowCommands& commands, int32_t mode) {
    switch (mode) {
        case kLock: return commands.locked;
        case kDelayedLock: return commands.delayed;
        case kRetry: return commands.retry;
        default: return commands.plain;
    }
}

// Relies on the internal forms of delete, insert and update being neighbours in RowCommand, with
// delete first and update last.
bool is_retry_write(RowCommand command) {
    return command >= DB_DELETE_INTERNAL && command <= DB_UPDATE_INTERNAL;
}

// Brings the program's fields up to date after a command that succeeded. A read refreshes the
// record from the columns. An insert or update copies back just the `rcd_utc_column`, if the table
// has one and its fields are present, and leaves the other fields as the program set them.
void take_result(pr_table& entry, uint32_t word) {
    const qpd_column* const stamp = entry.table.rcd_utc_column;
    if (word & kCommandReads) {
        entry.columns_to_record();
    } else if (stamp && entry.fields && (word & (kCommandInserts | kCommandUpdates))) {
        column_to_symbol(entry.buffer, *stamp, *entry.fields->symbol_of(*stamp));
    }
}

// Completes the action with the table's name and, if no company was given, the cursor's default
// one, then passes it to check_db_error.
void handle_failure(pr_table& entry, DbAction action, const std::optional<CommandFailure>& failure = std::nullopt) {
    action.table = entry.table.name;
    if (action.company == kNoCompnr) action.company = c_handle_default_compnr(entry.cursor);
    failure ? check_db_error(action, *failure) : check_db_error(action);
    // Taken after check_db_error, so the entry remembers the number that stands once the error has
    // been handled.
    entry.last_error = qdm_errno;
}

/// Leaves its outcome in `qdm_errno`.
void row_action(mir_process& process, pr_table& entry, RowCommand command, uint32_t flags) {
    // The name twice on purpose: a label's first 8 bytes are its arc's key, and the profile report shows the rest.
    const ProfiledWork profiled(process, [&] { return entry.table.name.str() + entry.table.name.str(); });
    // Cleared before the session is started, so that a message from an earlier action is gone even
    // if this one stops at the next line.
    c_error_text().clear();
    if (!start_qdm_session(process)) return;
    int32_t& mark = session_of(process).test_retry_mark;
    // Moves the mark from 0 to 1 at the first retry write while test_retry() is on. A mark that
    // already has another value is left alone.
    if (test_retry() != 0 && is_retry_write(command) && mark == 0) mark = 1;

    qdm_errno = entry.last_error = 0;
    const Compnr company = get_table_compnr(process, entry);
    if (!open_cursor(process, entry, company)) {
        // For an entry with a fixed company a failed open skips the error handling. The program
        // still gets `qdm_errno` through report_outcome, but `entry.last_error` is not set here.
        if (!entry.fixed_company) handle_failure(entry, {.kind = DbAction::kRow, .code = command, .company = company});
        return;
    }
    const uint32_t word = row_command_word(command);
    // Must come before the command, which works on the columns and not on the program's record.
    if (word & kCommandTakesRow) entry.record_to_columns();
    // A process interrupted by now sends nothing to the database and leaves `qdm_errno` as it
    // stands.
    if (process.cpu.is_interrupted()) return;
    const CommandFailure failure = qdm_row_command(*entry.cursor, command, flags, company);
    if (debug_on(dbg::kDatabaseActions)) {
        trace_action("%s on %s stree %d err %d\n", c_command_name(command), entry.table.name.c_str(),
                     process.database_session.id, qdm_errno);
    }
    if (qdm_errno == 0) return take_result(entry, word);
    handle_failure(entry, {.kind = DbAction::kRow, .code = command, .flags = flags, .company = company}, failure);
}

BuiltinResult report_outcome(BuiltinCall& call, const pr_table& entry) {
    // Held in a local, so that the session, the test below and the program's result all use the
    // same number, whatever the calls in between do to `qdm_errno`.
    const int32_t error = qdm_errno;
    set_database_error(call, error);
    mir_symbol* const file_name = call.process().quick_access[quick_slot("filename$")];
    // Written on an error only. After a success filename$ is not touched here and can still name
    // the table of an earlier failure.
    if (error != 0 && file_name) put_sval(*file_name, entry.table.name);
    return call.return_long(error);
}

// Arguments 1 and 2 are the mode and the flags, both 0 when left out. A table argument that cannot
// be resolved ends the call with `qdm_errno`, before any command is chosen.
BuiltinResult bi_row_action(BuiltinCall& call, const RowCommands& commands) {
    pr_table* const entry = resolve_table_argument(call, 0);
    if (!entry) {
        // A profile charges the refused action to no table, its label doubled on purpose as a table's is.
        const ProfiledWork profiled(call.process(), [] { return std::string(" unknown! unknown!"); });
        return call.return_long(qdm_errno);
    }
    const int32_t mode = call.long_arg_or(1, 0);
    // The kKeepRecordTime bit is masked out of the program's flags, so a program cannot ask for it
    // through these built-ins.
    uint32_t flags = static_cast<uint32_t>(call.long_arg_or(2, 0)) & ~kKeepRecordTime;
    if (ErrorBypass::of_current_process().is_total()) flags |= kWriteThrough;

    row_action(call.process(), *entry, lock_mode_command(commands, mode), flags);
    // Tests the plain command, not the one chosen for the mode, so a delete in retry mode counts
    // as a write too. The ticks are added whether or not the action succeeded; a read in plain or
    // retry mode gets none.
    const bool writes = commands.plain >= DB_DELETE && commands.plain <= DB_UPDATE;
    if (writes || mode == kLock || mode == kDelayedLock) add_bonus_ticks();
    return report_outcome(call, *entry);
}

template <RowCommand kCommand>
BuiltinResult row(BuiltinCall& call) {
    // Worked out at compile time, once for each command, so a call does no mapping beyond the
    // choice by mode.
    static constexpr RowCommands kCommands = commands_of(kCommand);
    return bi_row_action(call, kCommands);
}

/// Where the company stands among the arguments of a table command: behind its value, if it has one.
int company_position(BuiltinCall& call, TableCommand command) {
    switch (command) {
        case T_CRIDX:
        case T_DRIDX:
        case T_CHORD:
        case T_CLTBL:
        case T_NRROWS: return 2;
        // Both optional arguments may be shortened to one here. A number above kMaxCompnr cannot
        // be a company, so it is read as flags and the company is looked for behind it; a number
        // up to kMaxCompnr is read as the company.
        case T_DRTBL: return call.long_arg_or(1, 0) > kMaxCompnr ? 2 : 1;
        default: return 1;
    }
}

BuiltinResult bi_table_action(BuiltinCall& call, TableCommand command) {
    mir_process& process = call.process();
    // The table argument is not resolved unless the session has started. Either failure leaves a
    // null entry and returns `qdm_errno`.
    pr_table* const entry = start_qdm_session(process) ? resolve_table_argument(call, 0) : nullptr;
    if (!entry) return call.return_long(qdm_errno);
    const int position = company_position(call, command);
    int32_t value = position > 1 ? call.long_arg_or(1, 0) : 0;
    // A fixed company wins over the argument: whatever the program passes is then ignored and
    // kNoCompnr goes on.
    const Compnr company = entry->fixed_company ? kNoCompnr : as_company(call.long_arg_or(position, kNoCompnr));

    c_error_text().clear();
    qdm_errno = entry->last_error = 0;
    if (open_cursor(process, *entry, company)) {
        // This call carries out the command, despite its name. `value` goes in as the index or
        // flags, and for T_NRROWS it comes back as the row count.
        c_check_compnr(*entry->cursor, command, value, company);
        trace_action("%s on %s stree %d err %d\n", table_command_name(command), entry->table.name.c_str(),
                     process.database_session.id, qdm_errno);
    }
    // Failures of open_cursor and of the command meet here. Unlike in row_action, an entry with a
    // fixed company goes through handle_failure as well.
    if (qdm_errno != 0) {
        handle_failure(*entry, {.kind = DbAction::kTable, .code = command, .company = company});
    } else if (command == T_NRROWS) {
        // The program's count variable is written after a success only, so on an error it keeps
        // its old value.
        call.put_long(1, value);
    }
    return report_outcome(call, *entry);
}

template <TableCommand kCommand>
BuiltinResult table(BuiltinCall& call) {
    return bi_table_action(call, kCommand);
}

/// db.error() for the fast tier, which calls it in the loops that read until it is not 0.
int32_t last_session_error() {
    // Must give the same answer as last_error without arguments, since both serve db.error(). It
    // takes the process from current_process() because no BuiltinCall is passed.
    return session_of(*current_process()).last_error;
}

// Without an argument the answer comes from the session, with one from that table's entry. More
// than one fails the call instead of returning a number.
BuiltinResult last_error(BuiltinCall& call) {
    if (call.argc() == 0) return call.return_long(session_of(call.process()).last_error);
    if (call.argc() > 1) return call.fail("Argument problem in db_error");
    const pr_table* const entry = table_of_handle(call.process(), call.long_arg(0));
    return call.return_long(entry ? entry->last_error : -1);
}

BuiltinResult error_message(BuiltinCall& call) {
    return call.return_string(c_error_text());
}

// Three outcomes: -1 without a transaction, 0 for a transaction with no pending update error,
// otherwise that error's number. In the first two cases the variables are still overwritten, with
// empty strings and kNoCompnr, so nothing from an earlier call remains in them.
BuiltinResult detail_error(BuiltinCall& call) {
    const dbc_transaction* const transaction = c_lookup_transaction(call.process().database_session.id);
    const UpdateError* const update = transaction ? c_get_update_error_of(*transaction) : nullptr;
    call.put_string(0, update ? update->table.view() : "");
    call.put_long(1, update ? update->compnr : kNoCompnr);
    call.put_string(2, update ? update->extra : "");
    return call.return_long(update ? update->error : transaction ? 0 : -1);
}

BuiltinResult max_retry(BuiltinCall& call) {
    return call.return_long(settings().max_retry);
}

// The argument order in these signatures is what bi_row_action and company_position count on. An
// argument inserted in front of another shifts the indexes used there.
constexpr std::string_view kOnRow = "[long] (long table.id, [long mode, long flags])";
constexpr std::string_view kOnIndex = "[long] (long table.id, long index, [long company])";
constexpr std::string_view kOnTable = "[long] (long table.id, [long company])";
constexpr std::string_view kOnTableWithFlags = "[long] (long table.id, [long flags, long company])";

// The command is a template argument of each row and table entry, so a wrong one here compiles and
// runs another command under that name. A new table command whose company is not argument 1 also
// needs a case in company_position.
constexpr builtin_entry kActionBuiltins[] = {
    {"db.first", row<DB_FIRST>, kOnRow,
     "db.first(table, [mode, flags]) reads the first row by the current index into the table's fields; 0, or the error "
     "number (110 at the end, 111 no row, 107 locked, ...), which the error handling may also report. Mode 1 locks the "
     "row, 2 takes a delayed lock, 3 is the retry form."},
    {"db.last", row<DB_LAST>, kOnRow, "As db.first, the last row."},
    {"db.next", row<DB_NEXT>, kOnRow, "As db.first, the row after the current one."},
    {"db.prev", row<DB_PREV>, kOnRow, "As db.first, the row before the current one."},
    {"db.gt", row<DB_GT>, kOnRow, "As db.first, the first row whose key is greater than the key in the fields."},
    {"db.ge", row<DB_GE>, kOnRow, "As db.first, the first row whose key is the key in the fields or greater."},
    {"db.eq", row<DB_EQ>, kOnRow, "As db.first, the row whose key is the key in the fields."},
    {"db.curr", row<DB_CURR>, kOnRow, "As db.first, the current row again."},
    {"db.lt", row<DB_LT>, kOnRow, "As db.first, the last row whose key is less than the key in the fields."},
    {"db.le", row<DB_LE>, kOnRow, "As db.first, the last row whose key is the key in the fields or less."},
    {"db.delete", row<DB_DELETE>, kOnRow,
     "db.delete(table, [mode, flags]) deletes the current row, with its references' checks, in the transaction; 0 or "
     "the error number (605 when a reference forbids it)."},
    {"db.insert", row<DB_INSERT>, kOnRow,
     "db.insert(table, [mode, flags]) inserts the fields as a new row in the transaction; 0 or the error number (100 "
     "for a duplicate key)."},
    {"db.update", row<DB_UPDATE>, kOnRow,
     "db.update(table, [mode, flags]) writes the fields over the current row, which must be locked, in the "
     "transaction; 0 or the error number."},
    {"db.check.row.changed", row<DB_CHECK_ROW_CHANGED>, "long (long table.id)",
     "0 when the current row is as it was read, else the error number (201 when it has changed)."},
    {"db.create.index", table<T_CRIDX>, kOnIndex,
     "db.create.index(table, index, [company]) makes the index in the database; 0 or the error number."},
    {"db.drop.index", table<T_DRIDX>, kOnIndex,
     "db.drop.index(table, index, [company]) drops the index; 0 or the error number."},
    {"db.change.order", table<T_CHORD>, kOnIndex,
     "db.change.order(table, index) makes the index the one by which the row built-ins go; 0 or the error number."},
    {"db.create.table", table<T_CRTBL>, kOnTable,
     "db.create.table(table, [company]) makes the table in the database (the driver refuses what it cannot hold); 0 or "
     "the error number."},
    {"db.clear.table", table<T_CLTBL>, kOnTableWithFlags,
     "db.clear.table(table, [flags, company]) deletes all the table's rows; 0 or the error number."},
    {"db.drop.table", table<T_DRTBL>, kOnTableWithFlags,
     "db.drop.table(table, [flags, company]) drops the table from the database; 0 or the error number."},
    {"db.lock.table", table<T_LOCK>, kOnTable,
     "db.lock.table(table, [company]) locks the whole table in the transaction; 0 or the error number (113 when it is "
     "locked)."},
    {"db.nr.rows", table<T_NRROWS>, "[long] (long table.id, ref long count, [long company])",
     "db.nr.rows(table, count, [company]) puts the number of the table's rows into count; 0 or the error number."},
    {"db.table.begin.import", table<T_LD_START>, kOnTable,
     "Tells the driver that a bulk load of the table begins; 0 or the error number."},
    {"db.table.end.import", table<T_LD_END>, kOnTable,
     "Tells the driver that the bulk load of the table has ended; 0 or the error number."},
    {"db.table.update.statistics", table<T_STATS>, kOnTable,
     "Has the database renew the table's statistics; 0 or the error number."},
    with_kernels<last_session_error>(
        {"db.error", last_error, "long ([long table.id])",
         "The error number of the process's last database action, or of the last action on the table given (-1 for "
         "an unknown handle)."}),
    {"db.error.message", error_message, "string ()",
     "The database client's text about the last action (domain errors, for example), or empty."},
    {"db.detail.error", detail_error, "[long] (ref string table.name(), ref long company, ref string detail())",
     "db.detail.error(table, company, detail) is the pending error of a buffered change of the transaction, with its "
     "table, company and the driver's reason in the variables; 0 when there is none, -1 without a transaction."},
    {"db.max.retry", max_retry, "long ()",
     "How often a transaction is retried at most after a lock or deadlock (setting max_retry)."},
};

}  // namespace

BuiltinFamily action_builtins() {
    return {"database actions", kActionBuiltins};
}

}  // namespace tarv::builtins
