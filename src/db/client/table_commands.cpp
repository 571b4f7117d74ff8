#include "db/client/table_commands.h"

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/failures.h"
#include "db/client/find_commands.h"
#include "db/client/logon.h"
#include "db/client/permissions.h"
#include "db/client/references/clearing.h"
#include "db/client/table_requests.h"
#include "db/client/transaction_commands.h"
#include "db/client/transactions.h"
#include "db/client/update_buffer.h"

namespace tarv {
namespace {

DbStatus check_allowed(const dbc_cursor& cursor, int command) {
    const dbc_cursor_state& state = *cursor.state;
    const bool guarded = command == T_CRTBL || command == T_CLTBL || command == T_DRTBL || command == T_LOCK;
    if (const DbStatus allowed = guarded ? qdm_action_allowed(cursor, command, {}) : DbStatus(); !allowed) {
        return c_failure(allowed.error(), "check_perm", "Unallowed operation (%s) on '%s'", table_command_name(command),
                         cursor.table().name.c_str());
    }
    if (command != T_DRTBL || state.compnr == state.phys_compnr) return {};
    return c_failure(E_QDM_MAPPED_COMPNR, "compnr", "Unallowed operation (%s) for mapped compnr (%03d mapped to %03d)",
                     table_command_name(command), state.compnr, state.phys_compnr);
}

DbStatus change_order(dbc_cursor& cursor, int32_t number) {
    const qpd_index* const index = qpd_find_index(cursor.table(), number);
    if (!index) {
        return c_failure(E_QDM_BAD_KEY, "Wrong order", "Illegal key %d specified for table '%s'.", number,
                         cursor.table().name.c_str());
    }
    dbc_cursor_state& state = *cursor.state;
    state.key_number = index->nr;
    state.position.positioned = state.position.has_current = false;
    return {};
}

DbStatus send_command(dbc_cursor& cursor, int command, int32_t& argument) {
    if (command == T_CLTBL || command == T_DRTBL) {
        const DbResult<Clearing> clearing = c_ref_clear_table(cursor, command, argument);
        if (!clearing) return clearing.status();
        if (*clearing == Clearing::kDone) return {};
    }
    return c_exe_tbl_cntr(cursor, table_command_word(command), argument);
}

/// The command that ends a table command which is a transaction by itself.
std::optional<TransactionCommand> ending_of(const dbc_cursor& cursor, int command, int32_t argument, bool succeeded) {
    if ((command == T_CRTBL || command == T_DRTBL) && !cursor.state->audit_cursors.empty()) {
        return succeeded ? D_AUDIT_COMMIT_TABLE_ACTION : D_AUDIT_ABORT_TABLE_ACTION;
    }
    if (command == T_CLREF || (command == T_CLTBL && argument != 0)) return succeeded ? D_COMMIT : D_ABORT;
    return std::nullopt;
}

}  // namespace

int c_check_compnr(dbc_table_handle& handle, int command, int32_t& argument, Compnr compnr) {
    c_error_text().clear();
    if (compnr == kNoCompnr) compnr = handle.compnr;
    if (compnr == kNoCompnr) {
        return qdm_fail(E_QDM_BAD_COMPNR, "No Compnr", "Unknown compnr for %s on '%s'.", table_command_name(command),
                        handle.table->name.c_str());
    }
    dbc_cursor* const cursor = c_company_cursor(handle, compnr);
    if (!cursor) return -1;

    const dbc_transaction& transaction = *handle.transaction;
    const int32_t asked = argument;
    const DbStatus executed = c_exec_table_command(*cursor, command, argument);
    const bool succeeded = static_cast<bool>(executed);
    const int32_t error = c_detailed_error(transaction, executed.error());
    // A command that has run clears `qdm_errno`, unless what ends its transaction fails.
    qdm_errno = 0;
    int ended = 0;
    if (const auto ending = ending_of(*cursor, command, asked, succeeded)) {
        ended = c_exec_flags(*ending, transaction.trans_id);
    } else if (command == T_CLTBL) {
        ended = c_ex_fet_check_transaction(transaction.trans_id);
    }
    if (!succeeded) return qdm_fail(error);
    return ended == 0 ? 0 : qdm_fail(c_detailed_errno(transaction));
}

DbStatus c_exec_table_command(dbc_cursor& cursor, int command, int32_t& argument) {
    if (const DbStatus logged_on = c_check_logged_on(); !logged_on) return logged_on;
    // Before its first buffered row a cursor's company has not been checked yet.
    if (!cursor.state->update->filled) {
        if (const DbStatus valid = c_check_cursor_compnr(cursor); !valid) return valid;
    }
    if (const DbStatus allowed = check_allowed(cursor, command); !allowed) return allowed;
    if (command == T_CHORD) return change_order(cursor, argument);
    const bool driver_may_commit = command == T_DRTBL || command == T_CLREF || (command == T_CLTBL && argument != 0);
    if (driver_may_commit && cursor.state->transaction->lost_changes) return DbFailure{E_QDM_TRANSACTION_ABORTED};
    const DbStatus flushed = c_flush_before(*cursor.state->transaction, DriverWork::kTableCommand, command);
    if (!flushed) return flushed;
    if (const DbStatus sent = send_command(cursor, command, argument); !sent) return sent;

    if (command == T_LOCK) cursor.session_table->locked = true;
    if (command == T_LOCK || command == T_CLTBL) c_mark_modified(cursor);
    if (command != T_CLTBL) return {};
    return qdm_status(c_break_table_statements(*cursor.session_table));
}

}  // namespace tarv
