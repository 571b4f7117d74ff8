/*
 * Sends the buffered row actions of a session's tables to its server as one EXE_UPDATE request and
 * turns the answer into a status. The server is reattached first; then c_request_with_missing runs
 * the sending step, which may happen more than once. That step encodes the actions, decodes the
 * answer and, for a failed action, stores the details in the session's transaction.
 */
#include "db/client/update_request.h"

#include "db/client/attach.h"
#include "db/client/client.h"
#include "db/client/lock_log.h"
#include "db/client/missing_dictionaries.h"
#include "db/client/request_trace.h"
#include "db/client/requests.h"
#include "db/client/resources.h"
#include "db/query/rds_dump.h"
#include "db/query/rds_transfer.h"

namespace tarv {
namespace {

/// Null when there are none.
qp_rds* actions_of(const dbc_session_table& table) {
    // Active cursors take precedence over pending ones, and only the front cursor is asked, so its
    // buffer must stand for the whole table.
    const std::vector<dbc_cursor*>& cursors = table.active.empty() ? table.pending : table.active;
    qp_rds* const actions = cursors.empty() ? nullptr : cursors.front()->state->update->actions.get();
    return actions && actions->tot_entry > 0 ? actions : nullptr;
}

bool has_actions(const std::unique_ptr<dbc_session_table>& table) {
    return actions_of(*table) != nullptr;
}

// The request head announces how many tables follow. The count and the loop both rest on
// actions_of, so a table with an empty buffer is left out of both: for tables with 2, 0 and 5
// actions the count is 2 and two tables are written. When it returns false, `out` is already
// partly filled.
bool c_encode_update_actions(const dbc_session& session, al_stream& out) {
    encode(out,
           ExeUpdateRequest{session.s_id, static_cast<uint16_t>(std::ranges::count_if(session.tables, has_actions))});
    for (const auto& table : session.tables) {
        qp_rds* const actions = actions_of(*table);
        if (!actions) continue;
        const UpdateTable head{driver_table_name(*table->entry.table), table->entry.compnr};
        if (qdm_debugging(kQdmDebugRequests)) {
            trace_request("Update actions on %s%03d\n", head.table.c_str(), head.compnr);
            qp_rds_process_rows(*actions, true);
        }
        encode(out, head);
        if (!rds_send(*actions, out)) return false;
    }
    return true;
}

/// A detail that names no company is a failure of the whole request, which is its error.
DbStatus keep_update_error(dbc_transaction& transaction, UpdateError detail) {
    trace_request("<- EXE_UPDATE: Error in BufUpd: err %d table %s%03d dub_id 0 extra '%s'\n", detail.error,
                  detail.table.c_str(), detail.compnr, detail.extra.empty() ? "<empty>" : detail.extra.c_str());
    if (detail.error == E_QDM_REF_MISSING && !detail.extra.empty()) {
        // The text is passed as an argument of "%s", so that a percent sign in it is not taken for
        // a format.
        c_error_text_add(db_resources().enable_refmsg != 0, "%s", detail.extra.c_str());
    }
    // Must be built before `detail` is moved from. A detail with a company, or with error 0, gives
    // E_QDM_BUFFERED_UPDATE, and the precise error is then found only in update_error.
    const DbFailure failure{detail.compnr == kNoCompnr && detail.error != 0 ? detail.error : E_QDM_BUFFERED_UPDATE};
    transaction.update_error = std::move(detail);
    return failure;
}

/// A repetition carries no actions: the driver has kept them.
DbStatus send_update(dbc_session& session, bool repeated, ExeUpdateAnswer& answer) {
    dbc_transaction& transaction = *session.transaction;
    trace_request("-> EXE_UPDATE%s: session %p t_id %d name %s from server %p\n", repeated ? "2" : "", address(session),
                  transaction.trans_id, transaction.name.c_str(), address(*session.server));
    const auto write = [&](al_stream& out) {
        if (repeated) encode(out, ExeUpdateRequest{.s_id = session.s_id});
        return repeated || c_encode_update_actions(session, out);
    };
    // An empty optional marks an answer that could not be decoded, as distinct from any retval in
    // it.
    const auto read = [&](al_stream& in) { return decode(in, answer) ? std::optional(answer.retval) : std::nullopt; };
    const DbStatus result = c_request(*session.server, EXE_UPDATE, write, read);

    // Done whatever the result, so that the extra text of an earlier failure does not outlive this
    // request. The other fields keep their old values until keep_update_error replaces them all.
    transaction.update_error.extra.clear();
    if (result.error() == E_QDM_BUFFERED_UPDATE) return keep_update_error(transaction, std::move(answer.detail));
    if (result.error() != E_QDM_NO_DD) trace_request("<- EXE_UPDATE: returns %d\n", result.error());
    return result;
}

}  // namespace

bool c_has_update_actions(const dbc_session& session) {
    return std::ranges::any_of(session.tables, has_actions);
}

DbStatus c_exe_update(dbc_session& session) {
    // A failed reattach returns before anything is sent, with update_error untouched.
    if (const DbStatus attached = c_reattach_server(*session.server); !attached) return attached;
    const bool logging = session.transaction->lock_logging;
    const TimeStamp started = logging ? al_stamp() : TimeStamp();
    ExeUpdateAnswer answer;
    bool repeated = false;
    // std::exchange yields false on the first call and true on later ones, so only the first
    // attempt carries actions. All attempts decode into the same `answer`, whose `missing` part is
    // handed over here.
    const DbStatus result = c_request_with_missing(session, "<- EXE_UPDATE", answer.missing, [&] {
        return send_update(session, std::exchange(repeated, true), answer);
    });
    if (logging) lock_log_update_waits(session, started, result.error());
    return result;
}

}  // namespace tarv
