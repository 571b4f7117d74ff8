#include "driver/framework/server/table_actions.h"

#include "db/common/row_action.h"
#include "driver/common/command_names.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/dictionary/pending.h"
#include "driver/framework/dictionary/shared_cache.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/log_dumps.h"
#include "driver/framework/rows/permissions.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/request_cursor.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/transaction.h"
#include "env/log/log.h"
#include "env/users/user_record.h"

namespace tarv::driver {
namespace {

constexpr int32_t kClearOutsideTransaction = 1;
// What a table action that started the transaction clears when it fails.
constexpr uint32_t kActionTransactionState =
    kSessionInTransaction | kSessionReadOnly | kSessionChangedData | kSessionLockedTable;

bool locks_for_drop(uint32_t word, int32_t argument) {
    return command_code(word) == T_LOCK && argument == kLockForDrop;
}

bool changes_definition(uint8_t code) {
    return code == T_CRIDX || code == T_DRIDX || code == T_CRTBL || code == T_DRTBL;
}

DbStatus check_permission(const dbs_dd& dd, uint8_t code) {
    if (dbs_is_audit_server() || code < T_CRTBL || code > T_LOCK || user_record().usertype == 'S') return {};
    const DbStatus status = dbs_perm_check(dd, code);
    if (!status) log_mesg("Check perm", 0, "No permission for table");
    return status;
}

DbStatus check_transaction_state(const dbs_session& session, uint32_t word, int32_t argument) {
    if ((word & kCommandWrites) && session.has(kSessionReadOnly)) return DbFailure{E_QDM_READ_ONLY};
    const uint8_t code = command_code(word);
    const bool must_be_first = (word & kCommandOutsideTransaction) ||
                               (code == T_LOCK && argument == kLockTable && !session.has(kSessionLockedTable)) ||
                               (code == T_CLTBL && argument == kClearOutsideTransaction);
    if (must_be_first && session.has(kSessionInTransaction)) return DbFailure{E_QDM_IN_TRANSACTION};
    return {};
}

/// A table need not exist to be created, nor match its dictionary to be dropped.
DbStatus open_for_action(dbs_cursor& cursor, uint32_t word, int32_t argument) {
    const uint8_t code = command_code(word);
    if (code == T_DRTBL && cursor.has(kCursorOpenFailed)) return {};
    const DbStatus status = dbs_drv_open_table(cursor);
    if (status) return status;
    const bool harmless =
        code == T_CRTBL ? status.error() == E_QDM_NO_TABLE
                        : status.error() == E_QDM_DD_CORRUPT && (code == T_DRTBL || locks_for_drop(word, argument));
    return harmless ? DbStatus() : status;
}

void note_effects(dbs_cursor& cursor, uint8_t code, DbStatus status) {
    if (code == T_DRTBL && (status || status.error() == E_QDM_NO_TABLE)) cursor.status &= ~kCursorTableOpened;
    if (code == T_LOCK) cursor.session().flags |= kSessionLockedTable;
    if (code == T_CLTBL && status) cursor.session().flags &= ~kSessionLockedTable;
}

DbStatus switch_load_mode(dbs_table& table, uint8_t code) {
    if (code != T_LD_START && code != T_LD_END) return {};
    if (table.loading == (code == T_LD_START)) return DbFailure{E_QDM_ILLEGAL_STATE};
    table.loading = !table.loading;
    return {};
}

bool applies_to_shadow(const dbs_dd& shadow, uint8_t code, int32_t argument) {
    switch (code) {
        case T_CRIDX:
        case T_DRIDX:
            if (argument == kAllIndexes || dbs_dd_find_index(shadow, argument)) return true;
            dbs_log_trace("\nMLF: no corresponding index on shadow table");
            return false;
        case T_CRTBL:
        case T_CLTBL:
        case T_DRTBL:
        case T_LOCK:
        case T_STATS: return true;
        default:
            dbs_log_trace("MLF: no action on shadow table for com_code %d (%s)", code, dbs_table_action_name(code));
            return false;
    }
}

/// A drop, and a lock for one, keep the number of a failed opening of the table: a layer that fails them without
/// a number of its own answers that one.
bool keeps_errno(uint32_t word, int32_t argument) {
    return command_code(word) == T_DRTBL || locks_for_drop(word, argument);
}

/// The layer's action, which fails with a number of its own or with the one that it found.
DbStatus layer_table_action(dbs_cursor& cursor, uint32_t word, int32_t& argument) {
    return dbs_status(dbs_layer().table_action(cursor, word, argument));
}

DbStatus replace_orphaned_shadow(dbs_cursor& shadow, uint32_t create_word, int32_t argument) {
    dbs_log_trace("\nE_QDM_TABLE_EXIST: drop orphaned shadow table");
    int32_t no_argument = 0;
    // The table is created again after a failed drop too: the create's answer is the action's.
    if (DbStatus status = layer_table_action(shadow, table_command_word(T_DRTBL), no_argument); !status) {
        dbs_log_trace("\nE_QDM_TABLE_EXIST: retry DB_CREATE_TABLE for the shadow table faileddbs_errno=%d.",
                      status.error());
    }
    dbs_log_trace("\nE_QDM_TABLE_EXIST: retry DB_CREATE_TABLE for the shadow table");
    return layer_table_action(shadow, create_word, argument);
}

DbStatus repeat_on_shadow(dbs_table& table, uint32_t word, int32_t argument) {
    const uint8_t code = command_code(word);
    if (!applies_to_shadow(table.dd, code, argument)) return {};
    dbs_log_trace("\nMLF: repeating table_action com_code %d (%s) on shadow table %s", code,
                  dbs_table_action_name(code), table.dd.phys_name.c_str());
    dbs_cursor shadow(table);
    int32_t in_out = argument;
    DbStatus status = layer_table_action(shadow, word, in_out);
    if (!status && code == T_LOCK && status.error() == E_QDM_NO_TABLE) status = dbs_tolerated();
    if (!status && code == T_CRTBL && status.error() == E_QDM_TABLE_EXIST) {
        status = replace_orphaned_shadow(shadow, word, argument);
        // The orphan's 507 was met on the way to a shadow table that now exists.
        if (status) status = dbs_tolerated();
    }
    dbs_log_trace("\nMLF: done executing table_action on shadow table, ret = %d", status ? 0 : -1);
    if (!status) dbs_log_trace(" dbs_errno = %d", status.error());
    return status;
}

DbStatus create_hidden_indexes(dbs_cursor& cursor, uint32_t word) {
    Outcome outcome;
    for (const dbs_index& index : cursor.dd().indexes) {
        if (!index.has(kIndexNamed)) continue;
        dbs_log_trace("\ndbs_table_action CRT_HIDDEN_INDEXES: creating index %u '%s'", index.number,
                      index.custdef_name.c_str());
        int32_t number = index.number;
        outcome.note(dbs_cursor_table_action(cursor, word, number));
    }
    return outcome.status();
}

DbStatus dbs_table_action(dbs_cursor& cursor, uint32_t word, int32_t& argument) {
    if (command_code(word) == T_CRIDX && argument == CRT_HIDDEN_INDEXES) return create_hidden_indexes(cursor, word);
    return dbs_cursor_table_action(cursor, word, argument);
}

DbResult<const dbs_dd*> dictionary_or_ask(const TableName& table, int compnr, MissingDictionaries& missing) {
    const dbs_dd* dd = dbs_dd_get(table, compnr);
    if (dd) return dd;
    const DbFailure failure = dbs_last_failure();
    if (failure.error == E_QDM_NO_DD) missing.push_back({table, static_cast<Compnr>(compnr)});
    return failure;
}

DbStatus exec_tbl_cntr(const ExeTblCntrRequest& request, ExeTblCntrAnswer& answer) {
    answer.argument = request.argument;
    const DbResult<dbs_session*> session = dbs_lookup_table_session(request.s_id);
    if (!session) return session.status();
    const uint8_t code = command_code(request.command);
    if (code == T_LOCK) {
        cleanup_pending_dd();
    } else if (code != T_CRTBL && detect_pending_dd()) {
        answer.missing = find_missing_dds();
        return DbFailure{E_QDM_NO_DD};
    }

    const bool changes = code == T_CRTBL || code == T_LOCK || (request.command & kCommandStartsTransaction);
    const DbResult<dbs_cursor*> cursor =
        dbs_attach_cursor(**session, request.table, request.compnr, changes ? CursorUse::kUpdate : CursorUse::kRead,
                          answer.missing, "dbs_exec_table");
    if (!cursor) return cursor.status();
    (*session)->action_sequence = request.sequence;
    int32_t argument = request.argument;
    Outcome outcome;
    outcome.note(dbs_table_action(**cursor, request.command, argument));
    if (outcome.status()) answer.argument = argument;
    // Given back, so that the next action on the table takes it again: a read cursor that stayed attached would
    // never be taken again, and every request would leave one more cursor, id and layer cursor for the session's
    // life. A cursor used in the transaction stays attached until it ends.
    outcome.note(dbs_detach_cursor(**cursor));
    return outcome.status();
}

DbStatus exec_alter_table(const AlterTableRequest& request, AlterTableAnswer& answer) {
    const auto mode = static_cast<AlterMode>(request.mode);
    answer.result = static_cast<int32_t>(AlterResult::kError);
    const DbResult<dbs_session*> session = dbs_lookup_table_session(request.s_id);
    if (!session) return session.status();
    dbs_log_alter_banner((*session)->id, request.table, request.compnr, mode);
    // A mode that is no check would otherwise be taken for a change.
    if (request.mode < kAlterCheck || request.mode > kAlterNotAtomic) return DbFailure{E_QDM_BAD_ARGUMENT};

    const DbResult<const dbs_dd*> old_dd =
        dictionary_or_ask(plain_version_name(request.table), request.compnr, answer.missing);
    const DbResult<const dbs_dd*> new_dd =
        dictionary_or_ask(new_version_name(request.table), request.compnr, answer.missing);
    // When both are missing, the client hears of the new version.
    if (!new_dd) return new_dd.status();
    if (!old_dd) return old_dd.status();
    if (request.initial_row.size() < static_cast<size_t>((*new_dd)->row_len)) return DbFailure{E_QDM_BAD_ARGUMENT};

    const AlterResult result = dbs_alter_table(**session, **old_dd, **new_dd, request.initial_row, mode);
    answer.result = static_cast<int32_t>(result);
    return result == AlterResult::kError ? DbStatus(dbs_last_failure()) : DbStatus();
}

}  // namespace

DbStatus dbs_cursor_table_action(dbs_cursor& cursor, uint32_t word, int32_t& argument) {
    dbs_session& session = cursor.session();
    const uint8_t code = command_code(word);
    if (changes_definition(code)) dbs_shm_dd_invalidate(plain_version_name(cursor.dd().name));
    if (argument & kCheckPermission) {
        if (DbStatus status = check_permission(cursor.dd(), code); !status) return status;
    }
    argument &= ~kCheckPermission;
    if (locks_for_drop(word, argument)) word &= ~kCommandStartsTransaction;
    if (DbStatus status = check_transaction_state(session, word, argument); !status) return status;
    // An action that the framework does not know is logged when it opens the table, and left to the layer; an alter
    // table has a request of its own.
    const bool opened = cursor.has(kCursorTableOpened);
    const DbStatus opening = open_for_action(cursor, word, argument);
    if (!opened && (code < T_CRIDX || code > T_STATS || code == T_ALTER))
        log_mesg("illegal opr", 0, "Illegal table operation %d\n", code);
    if (!opening) return opening;
    if (code == T_ALTER) return DbFailure{E_QDM_ILLEGAL_STATE};

    const bool needs_transaction = (word & kCommandStartsTransaction) || code == T_NRROWS;
    const bool starts_transaction = needs_transaction && !session.has(kSessionInTransaction);
    if (needs_transaction) {
        if (DbStatus status = dbs_begin_transaction(session); !status) return status;
    }
    if (word & kCommandStartsTransaction) session.flags |= kSessionChangedData;

    const bool keeps = keeps_errno(word, argument);
    if (!keeps) dbs_errno = 0;
    const int32_t opening_errno = dbs_errno;
    cursor.status |= kCursorUsedInTransaction;
    const DbStatus status = dbms_exec_table(cursor, word, argument);
    // The opening's number was kept for a layer that fails without one; an action that succeeds went past it.
    if (status && keeps && dbs_errno == opening_errno) dbs_errno = 0;
    note_effects(cursor, code, status);
    if (!status && starts_transaction) {
        // The session is out of the transaction even when the layer could not roll it back.
        static_cast<void>(dbs_session_end(session, D_ABORT));
        session.flags &= ~kActionTransactionState;
    }
    return status;
}

DbStatus dbms_exec_table(dbs_cursor& cursor, uint32_t word, int32_t& argument) {
    const uint8_t code = command_code(word);
    dbs_log_trace("\ndbms_exec_table : cursor %p", static_cast<void*>(&cursor));
    dbs_log_table_banner(cursor, code, argument);
    if (DbStatus status = switch_load_mode(cursor.table, code); !status) return status;

    const MeasuredCall measured(StatKind::kTableAction, code);
    const int32_t given_argument = argument;
    Outcome outcome;
    const DbStatus status = layer_table_action(cursor, word, argument);
    outcome.note(status);
    if (cursor.table.shadow && (status || (code == T_DRTBL && status.error() == E_QDM_NO_TABLE))) {
        outcome.note(repeat_on_shadow(*cursor.table.shadow, word, given_argument));
    }
    if (outcome.status()) return {};
    dbs_log_error(kDbsLogTable, outcome.status().error());
    return outcome.status();
}

int dbs_exec_tbl_cntr(const ExeTblCntrRequest& request, ExeTblCntrAnswer& answer) {
    return dbs_return(exec_tbl_cntr(request, answer));
}

int dbs_exec_alter_table(const AlterTableRequest& request, AlterTableAnswer& answer) {
    return dbs_return(exec_alter_table(request, answer));
}

}  // namespace tarv::driver
