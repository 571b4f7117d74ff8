#include "db/client/table_requests.h"

#include "db/client/attach.h"
#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/lock_log.h"
#include "db/client/missing_dictionaries.h"
#include "db/client/request_trace.h"
#include "db/client/requests.h"
#include "db/client/row_printing.h"
#include "db/client/state.h"
#include "db/dictionary/dictionary.h"

namespace tarv {
namespace {

/// The argument of lock_table.
enum LockPurpose : int32_t { kLockItself = 0, kLockForDrop = 1, kLockForClear = 2 };

template <typename Request>
DbStatus request_on_table(dbc_session& session, const char* title, const Request& request,
                          typename Request::Answer& answer) {
    return c_request_with_missing(session, title, answer.missing,
                                  [&] { return c_request(*session.server, request, answer); });
}

/// How the argument is traced: the locks of the mirrors show it signed, the command itself unsigned.
enum class ArgumentTrace { kSigned, kUnsigned };

DbStatus send_table_command(dbc_cursor& cursor, uint32_t command, int32_t& argument, int32_t sequence = 1,
                            ArgumentTrace shown = ArgumentTrace::kSigned) {
    dbc_session& session = cursor.session();
    const ExeTblCntrRequest request{
        session.s_id, driver_table_name(cursor.table()), cursor.state->compnr, command, argument, sequence};
    trace_request(shown == ArgumentTrace::kSigned ? "-> EXE_TBL_CNTR on s_id %d cursor %p (%s%03d) action %s arg %d\n"
                                                  : "-> EXE_TBL_CNTR on s_id %d cursor %p (%s%03d) action %s arg %u\n",
                  session.s_id, address(cursor), request.table.c_str(), request.compnr,
                  table_command_name(command_code(command)), argument);
    const TimeStamp started = al_stamp();
    ExeTblCntrAnswer answer;
    const DbStatus result = request_on_table(session, "<- EXE_TBL_CNTR", request, answer);
    if (session.transaction->lock_logging) lock_log_wait(*cursor.session_table, started, result.error());
    argument = answer.argument;
    return result;
}

std::optional<LockPurpose> mirror_lock_for(uint8_t code) {
    switch (code) {
        case T_LOCK: return kLockItself;
        case T_DRTBL: return kLockForDrop;
        case T_CLTBL:
        case T_CLREF: return kLockForClear;
        default: return std::nullopt;
    }
}

DbStatus lock_mirrors(std::span<dbc_cursor> copies, uint8_t code, LockPurpose purpose) {
    uint32_t command = table_command_word(T_LOCK);
    if (code == T_DRTBL || code == T_CLREF) command &= ~kCommandStartsTransaction;
    for (size_t locked = 0; locked < copies.size(); ++locked) {
        int32_t argument = purpose;
        const DbStatus sent = send_table_command(copies[locked], command, argument);
        if (sent) {
            trace_request("<- EXE_TBL_CNTR ok\n");
            continue;
        }
        trace_request("<- EXE_TBL_CNTR failed errno %d\n", sent.error());
        for (dbc_cursor& copy : copies.first(locked)) {
            static_cast<void>(c_exe_db_cntr(copy.session(), transaction_command_word(D_ABORT)));
            copy.state->transaction->lost_changes |= !copy.state->transaction->changed_tables.empty();
        }
        return sent;
    }
    return {};
}

/// The undoing is logged; the failure that made it necessary stays the command's.
void c_undo_mirror_actions(std::span<dbc_cursor* const> done, uint8_t code, DbStatus failure) {
    const LoggingFailure logging(failure.error());
    const char* const table = done.front()->table().name.c_str();
    log_mesg("mirror-table", 0, "error in copy db on '%s' error %d", table, failure.error());
    if (code != T_CRTBL) return;
    for (dbc_cursor* copy : done) {
        if (copy->session().server->is_audit()) continue;
        int32_t argument = 0;
        if (const DbStatus dropped = send_table_command(*copy, table_command_word(T_DRTBL), argument); !dropped) {
            const LoggingFailure undoing(dropped.error());
            log_mesg("un-CRT", 0, "undo action %d fails on '%s' (error %d)", T_DRTBL, table, dropped.error());
        }
    }
}

std::vector<dbc_cursor*> targets_of(dbc_cursor_state& state, uint8_t code) {
    std::vector<dbc_cursor*> targets;
    if (code == T_CRTBL || code == T_CLTBL || code == T_DRTBL) {
        for (dbc_cursor& copy : state.audit_cursors) targets.push_back(&copy);
    }
    for (dbc_cursor& copy : state.cursors) targets.push_back(&copy);
    return targets;
}

DbStatus send_to_all_copies(dbc_cursor_state& state, uint32_t command, int32_t& argument) {
    const uint8_t code = command_code(command);
    const int32_t asked = argument;
    if (code == T_LOCK && asked == kLockForDrop) command &= ~kCommandStartsTransaction;
    const bool audited_clear = code == T_CLTBL && asked == 0 && !state.audit_cursors.empty();
    const int32_t sequence = audited_clear ? state.transaction->action_seqnr++ : 1;

    const std::vector<dbc_cursor*> targets = targets_of(state, code);
    for (size_t done = 0; done < targets.size(); ++done) {
        argument = asked;
        const DbStatus sent = send_table_command(*targets[done], command, argument, sequence, ArgumentTrace::kUnsigned);
        if (!sent) {
            trace_request("<- EXE_TBL_CNTR failed errno %d, arg %d\n", sent.error(), argument);
            if (done > 0) c_undo_mirror_actions(std::span(targets).first(done), code, sent);
            return sent;
        }
        trace_request("<- EXE_TBL_CNTR ok; arg = %d\n", argument);
    }
    return {};
}

DbFailure refuse_answer(const char* request, size_t length) {
    return c_failure(E_QDM_ILLEGAL_STATE, request, "The answer of %zu bytes is not of the size that was asked for",
                     length);
}

DbStatus take_row(const ExeRowCntrAnswer& answer, ReadKind kind, Row record) {
    if (answer.in_place) return {};
    const std::string& received = answer.row;
    // A read without a row found none: the key that the record still holds must not pass for the row read.
    if (received.empty()) return kind <= READ_EQ_REF_LOCK ? DbStatus(DbFailure{E_QDM_NO_RECORD}) : DbStatus();
    if (received.size() != record.size()) return refuse_answer("EXE_ROW_CNTR", received.size());
    put_text(record, received);
    return {};
}

ExeBlobRequest blob_request(const dbc_session& session, BlobAction action, const BlobTransfer& transfer) {
    ExeBlobRequest request;
    request.s_id = session.s_id;
    request.action = action;
    request.table = transfer.locator.table();
    request.column = transfer.locator.column();
    request.compnr = transfer.locator.compnr();
    request.offset = transfer.offset;
    request.in_process = session.server->in_process();
    request.size = static_cast<int32_t>(transfer.data.size());
    request.uuid = transfer.locator.uuid();
    request.address = transfer.data.data();
    if (action == kBlobAppend && !request.in_process) request.data = as_text(transfer.data);
    return request;
}

DbStatus take_blob_answer(const ExeBlobAnswer& answer, BlobTransfer& transfer) {
    if (answer.action == kBlobRead) {
        const auto size = static_cast<size_t>(answer.size);
        if (size > transfer.data.size()) return refuse_answer("EXE_BLOB", size);
        std::ranges::copy(answer.data, transfer.data.begin());
    }
    const bool answers_size = answer.action == kBlobRead || answer.action == kBlobSize;
    transfer.size = answers_size ? answer.size : static_cast<int32_t>(transfer.data.size());
    return {};
}

}  // namespace

DbStatus c_exe_tbl_cntr(dbc_cursor& cursor, uint32_t command, int32_t& argument) {
    dbc_cursor_state& state = *cursor.state;
    for (const dbc_cursor& copy : state.audit_cursors) {
        if (const DbStatus attached = c_reattach_server(*copy.session().server); !attached) return attached;
    }
    for (SessionObserver* observer : client_state().observers) observer->table_command_starting(cursor.session());

    const uint8_t code = command_code(command);
    if (const std::optional<LockPurpose> purpose = mirror_lock_for(code); purpose && state.cursors.size() > 1) {
        if (const DbStatus locked = lock_mirrors(state.cursors, code, *purpose); !locked) return locked;
        if (code == T_LOCK) {
            argument = 0;
            return {};
        }
    }
    return send_to_all_copies(state, command, argument);
}

DbStatus c_exe_row_cntr(dbc_cursor& cursor, ReadKind kind, Row row) {
    dbc_session& session = cursor.session();
    const qpd_table& table = cursor.table();
    const Row record = row.first(table.real_len);
    const bool tracing = qdm_debugging(kQdmDebugRequests);
    const ExeRowCntrRequest request{session.s_id, driver_table_name(table), cursor.state->compnr, kind,
                                    BorrowedRecord(as_text(record))};
    if (tracing) {
        trace_request("-> EXE_ROW_CNTR on cursor %p (%s%03d) arg : %s\n", address(cursor), request.table.c_str(),
                      request.compnr, read_kind_name(kind));
        c_print_row(table, record, "Send row : ");
    }

    // The answer's record goes straight into the row. A second try, after the driver has asked for dictionaries, sends
    // the record again, which an answer without a row has left as it was.
    ExeRowCntrAnswer answer{.place = record};
    DbStatus result = request_on_table(session, "<- EXE_ROW_CNTR", request, answer);
    if (result) result = take_row(answer, kind, record);
    if (!result) {
        trace_request("<- EXE_ROW_CNTR failed errno %d\n", result.error());
        return result;
    }
    if (tracing) {
        const bool has_row = answer.in_place || !answer.row.empty();
        trace_request("<- EXE_ROW_CNTR ok\n%s", has_row ? "" : "No row\n");
        if (has_row) c_print_row(table, record, "Rcvd row : ");
    }
    return {};
}

DbStatus c_exe_blob(dbc_session& session, BlobAction action, BlobTransfer& transfer) {
    dbc_server& server = *session.server;
    if (const DbStatus attached = c_reattach_server(server); !attached) return attached;
    if (const DbStatus supported = c_check_blob_support(server); !supported) return supported;
    if (transfer.data.size() > INT32_MAX) return DbFailure{E_QDM_BAD_ARGUMENT};
    const ExeBlobRequest request = blob_request(session, action, transfer);
    trace_request(
        "-> EXE_BLOB (server %d, session %d, action %s, column %s.%s compnr %d uuid %s, offset %d, data_size %d )\n",
        server.server_id, session.s_id, blob_action_name(action), request.table.c_str(), request.column.c_str(),
        request.compnr, request.uuid.c_str(), request.offset, request.size);
    ExeBlobAnswer answer;
    answer.action = action;
    DbStatus result = c_request(server, request, answer);
    if (result) result = take_blob_answer(answer, transfer);
    trace_request("<- EXE_BLOB returns %d (server %d, session %d, action %s, uuid %s, offset %d, data_size %d )\n",
                  result ? 0 : -1, server.server_id, session.s_id, blob_action_name(action), request.uuid.c_str(),
                  request.offset, transfer.size);
    return result;
}

DbResult<int32_t> c_alter_table(dbc_session& session, std::string_view table, Compnr compnr, AlterTableMode mode) {
    const qpd_table* const new_version = [table] {
        const ScopedDictionaryVersion version(DictionaryVersion::kNew);
        return qpd_get_table(table);
    }();
    if (!new_version) return DbFailure{E_QDM_NO_DD};
    if (const DbStatus attached = c_reattach_server(*session.server); !attached) return DbFailure{attached.error()};

    const AlterTableRequest request{table, compnr, mode, session.s_id,
                                    std::string(as_text(new_version->default_row.first(new_version->int_len)))};
    trace_request("-> ALTER_TABLE: send alter table %s compnr %d to server %p session id %d\n", request.table.c_str(),
                  compnr, address(*session.server), session.s_id);
    AlterTableAnswer answer;
    const DbStatus sent = request_on_table(session, "<- ALTER_TABLE", request, answer);
    trace_request("<- ALTER_TABLE returns %d\n", sent ? answer.result : -1);
    if (!sent) return DbFailure{sent.error()};
    return answer.result;
}

}  // namespace tarv
