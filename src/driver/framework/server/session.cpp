#include "driver/framework/server/session.h"

#include <algorithm>
#include <utility>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/query/query_messages.h"
#include "driver/framework/server/binary_trace.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/transaction.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using SessionList = std::vector<std::unique_ptr<dbs_session>>;

std::unique_ptr<dbs_session> take_from(SessionList& list, const dbs_session& session) {
    const auto found = std::ranges::find(list, &session, &std::unique_ptr<dbs_session>::get);
    std::unique_ptr<dbs_session> taken = std::move(*found);
    list.erase(found);
    return taken;
}

dbs_session* attached_session(int32_t id) {
    dbs_session* session = dbs_get_server().ids.find<dbs_session>(id);
    return session && session->has(kSessionAttached) ? session : nullptr;
}

std::string session_name(std::string_view text) {
    return std::string(up_to_nul(text.substr(0, kMaxSessionName)));
}

/// The session that was detached last, or a new one; it is on the detached list.
dbs_session& spare_session(dbs_server& server) {
    if (server.detached_sessions.empty()) {
        dbs_session& session = *server.detached_sessions.emplace_back(std::make_unique<dbs_session>());
        session.id = server.ids.add(&session);
    }
    return *server.detached_sessions.back();
}

DbStatus connect(dbs_session& session) {
    if (DbStatus status = dbs_status(dbs_layer().attach_session(session)); !status) return status;
    if (!session.has(kSessionOpened)) {
        if (DbStatus status = dbs_status(dbs_layer().open_session(session)); !status) return status;
    }
    session.flags |= kSessionAttached | kSessionOpened;
    return {};
}

/// The session serves without it, and the client does not hear of it.
void create_single_row_table(dbs_session& session) {
    const DbStatus status = dbs_status(dbs_layer().create_single_row_table(session));
    if (status) return;
    log_mesg("Single row table", 0, "create_single_row_table failed (dbs_errno %d)", status.error());
    dbs_errno = 0;
}

DbStatus att_session(const AttSessionRequest& request, AttSessionAnswer& answer) {
    dbs_server& server = dbs_get_server();
    if (!server.attached) return DbFailure{E_QDM_NO_SERVER};
    dbs_session& session = spare_session(server);
    session.name = session_name(request.name);
    blat_session_attached(session.id);
    if (DbStatus status = connect(session); !status) {
        // The failure to connect is the one that the client hears of.
        static_cast<void>(dbs_close_session(session));
        return status;
    }
    server.active_sessions.push_back(take_from(server.detached_sessions, session));
    answer.s_id = session.id;
    if (DbStatus status = dbs_status(dbs_layer().session_hook(session)); !status) return status;
    create_single_row_table(session);
    return server.company_maps ? DbStatus() : DbFailure{E_QDM_BAD_COMPNR};
}

DbStatus det_session(const DetSessionRequest& request) {
    const DbResult<dbs_session*> session = dbs_lookup_session(request.s_id);
    if (!session) return session.status();
    blat_session_detached((*session)->id);
    if (DbStatus status = dbs_detach_session(**session); !status) return status;
    if (request.mode == DetSessionRequest::kClose) return dbs_close_session(**session);
    return {};
}

DbStatus exec_session_name(const ExeSessionRequest& request, TextAnswer& answer) {
    const DbResult<dbs_session*> session = dbs_lookup_session(request.s_id);
    if (!session) return session.status();
    if (request.com_code != ExeSessionRequest::kSetName) {
        log_mesg("Illegal com_code", 0, "Illegal com_code %d for exec_session id %d.", request.com_code, request.s_id);
        // A failure without a number of its own, which the dispatcher answers as an internal error.
        return DbFailure{0};
    }
    (*session)->name = session_name(request.text);
    answer.text = request.text.substr(0, kMaxSessionName);
    blat_session_named((*session)->id);
    return dbs_status(dbs_layer().session_hook(**session));
}

}  // namespace

DbResult<dbs_session*> dbs_lookup_session(int32_t id) {
    if (dbs_session* session = attached_session(id)) return session;
    log_mesg("Invalid session id", 0, "Invalid session id %d received.", id);
    return DbFailure{E_QDM_NO_SERVER};
}

DbResult<dbs_session*> dbs_lookup_table_session(int32_t id) {
    if (dbs_session* session = attached_session(id)) return session;
    log_mesg("Illegal session id", 0, "Illegal session id %d mapped to %p.", id, nullptr);
    return DbFailure{E_QDM_NO_SERVER};
}

dbs_session* dbs_find_session(int32_t id) {
    return dbs_pointer(dbs_lookup_session(id));
}

dbs_session* dbs_find_table_session(int32_t id) {
    return dbs_pointer(dbs_lookup_table_session(id));
}

void dbs_discard_updates(dbs_session& session) {
    session.missing_tables.clear();
    for (auto& [dd, table] : session.tables) {
        if (table.dub) *table.dub = {};
    }
}

/// A step that fails ends the detach: the session stays active and attached, and the client may detach it again.
DbStatus dbs_detach_session(dbs_session& session) {
    dbs_server& server = dbs_get_server();
    dbs_discard_updates(session);
    if (DbStatus status = dbs_session_end(session, D_ABORT); !status) return status;
    // The transaction is over, and so is the wait of the cursors that it used.
    if (DbStatus status = dbs_detach_transaction_cursors(session); !status) return status;
    if (server.sql_agent) server.sql_agent->release_session(session.id);
    if (DbStatus status = dbs_status(dbs_layer().detach_session(session)); !status) return status;
    session.flags &= ~kSessionAttached;
    server.detached_sessions.push_back(take_from(server.active_sessions, session));
    return {};
}

DbStatus dbs_close_session(dbs_session& session) {
    dbs_server& server = dbs_get_server();
    dbs_log_trace("\nIn close_session ");
    for (const int32_t query_id : std::exchange(session.query_ids, {})) qs_free_query(query_id);
    Outcome outcome;
    for (auto& [dd, table] : session.tables) outcome.note(dbs_close_table(table));
    session.tables.clear();
    // A connection that does not close keeps its record on the detached list.
    if (session.has(kSessionOpened)) {
        if (DbStatus status = dbs_status(dbs_layer().close_session(session)); !status) return status;
    }
    server.ids.release(session.id);
    take_from(server.detached_sessions, session);
    return outcome.status();
}

int dbs_att_session(const AttSessionRequest& request, AttSessionAnswer& answer) {
    return dbs_return(att_session(request, answer));
}

int dbs_det_session(const DetSessionRequest& request) {
    return dbs_return(det_session(request));
}

int dbs_exec_session_name(const ExeSessionRequest& request, TextAnswer& answer) {
    return dbs_return(exec_session_name(request, answer));
}

}  // namespace tarv::driver
