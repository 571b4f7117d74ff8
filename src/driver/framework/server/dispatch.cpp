#include "driver/framework/server/dispatch.h"

#include <array>
#include <optional>

#include "db/protocol/table_description.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/dictionary/shared_cache.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/query/query_messages.h"
#include "driver/framework/rows/roles.h"
#include "driver/framework/rows/row_actions.h"
#include "driver/framework/server/blob_requests.h"
#include "driver/framework/server/row_requests.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/table_actions.h"
#include "driver/framework/server/transaction.h"
#include "driver/framework/server/updates.h"
#include "env/log/checkpoints.h"
#include "env/log/log.h"
#include "env/streams/stream.h"

namespace tarv::driver {
namespace {

std::string& checkpoint_name() {
    static std::string name = "db.-1";
    return name;
}

/// An executor's result, as the established executors give it.
int executor_result(int result) {
    return result;
}

int executor_result(DbStatus status) {
    return dbs_return(status);
}

/// Runs an executor, and gives the request's return value: `dbs_errno`, cleared before the request and left as the
/// executor leaves it, whether it succeeds or not. An executor that succeeds may leave a number that the client is to
/// act on, such as the dictionary that it must send first.
template <class Executor>
int32_t dbs_exec_request(dbc_request_type type, Executor executor) {
    const std::optional<chkpnt_record> start = chkpnt_init() ? std::optional(chkpnt_get_times()) : std::nullopt;
    if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\nlocal_server type %d", type);
    if (dbs_errno != 0) {
        // The decoder has refused the request already.
        if (dbs_logging(kDbsLogDebug)) dbs_log_trace("(not called, dbs_errno = %d)", dbs_errno);
    } else if (executor_result(executor()) < 0 && dbs_errno == 0) {
        log_mesg("dbs_exec_XXX()", 0, "Msg type = %d returned error without setting dbs_errno", type);
        dbs_errno = E_QDM_ILLEGAL_STATE;
    }
    if (start) chkpnt_write(*start, checkpoint_name().c_str(), "DBS request type %2d: retval = %d", type, dbs_errno);
    return dbs_errno;
}

/// Serves a request whose code has been read. False when the rest of it cannot be.
using RequestHandler = bool (*)(al_stream& in, al_stream& out);

/// `execute` takes the request and, unless that is only a return value, the answer.
template <class Request, auto execute>
bool serve(al_stream& in, al_stream& out) {
    Request request;
    if (!decode(in, request)) return false;
    typename Request::Answer answer;
    answer.retval = dbs_exec_request(Request::kType, [&] {
        if constexpr (std::is_same_v<decltype(answer), PlainAnswer>) {
            return execute(request);
        } else {
            return execute(request, answer);
        }
    });
    encode(out, answer);
    return true;
}

int detach_server(const DetServerRequest&) {
    return dbs_detach_server();
}

int dbs_exec_system(const ExeSystemRequest& request, TextAnswer& answer) {
    answer.text = request.text;
    return dbs_layer().exec_server(request.code, answer.text);
}

DbStatus store_dictionary(const DdInfoTableRequest& request) {
    if (DbResult<dbs_session*> session = dbs_lookup_session(request.s_id); !session) return session.status();
    const DbResult<dbs_dd*> dd = dbs_handle_ddinfo(request.description);
    if (!dd) return dd.status();
    if (names_new_version((*dd)->name)) {
        dbs_shm_dd_invalidate(plain_version_name((*dd)->name));
    } else {
        dbs_shm_dd_store(**dd);
    }
    return {};
}

/// Roles that come a second time are ignored.
DbStatus store_roles(const PermissionRequest& request) {
    dbs_read_roles(request);
    return {};
}

DbStatus store_audit_columns(const AuditColsRequest& request) {
    dbs_get_server().audit_columns = request;
    return {};
}

/// An audit server has no SQL engine, and hands the packets back as they are.
DbStatus dbs_exec_sql_message(SqlMessage& message) {
    if (SqlAgent* agent = dbs_get_server().sql_agent) {
        agent->handle_packets(message.packets);
    } else if (!dbs_is_audit_server()) {
        message.packets.clear();
        return dbs_status(dbs_internal_error(Condition::kNotImplemented, {"SQL_MESSAGE"}));
    }
    return {};
}

/// The SQL agent's messages come with every query; the message keeps its room from one to the next, as the agent
/// keeps its answer, so that serving one allocates nothing once the room has grown.
bool serve_sql_message(al_stream& in, al_stream& out) {
    static SqlMessage& message = *new SqlMessage;
    if (!decode(in, message)) return false;
    dbs_exec_request(SQL_MESSAGE, [&] { return dbs_exec_sql_message(message); });
    encode(out, message);
    return true;
}

/// Its decoder receives the tables, and refuses the request when the session or a table fails.
bool serve_update(al_stream& in, al_stream& out) {
    ExeUpdateRequest request;
    if (!decode(in, request, kDbsProtocolTrace)) return false;
    const std::optional<dbs_session*> session = dbs_receive_updates(in, request);
    if (!session) return false;
    ExeUpdateAnswer answer;
    answer.retval = dbs_exec_request(EXE_UPDATE, [&] { return dbs_exec_update(**session, dbs_do_row_action, answer); });
    encode(out, answer, kDbsProtocolTrace);
    return true;
}

/// A read by key is the commonest request. Its request and answer keep their room for a row from one read to the
/// next, so that serving it allocates nothing; each read sets every field of the request and clears the answer.
bool serve_row_request(al_stream& in, al_stream& out) {
    static ExeRowCntrRequest& request = *new ExeRowCntrRequest;
    static ExeRowCntrAnswer& answer = *new ExeRowCntrAnswer;
    if (!decode(in, request)) return false;
    answer.row.clear();
    answer.missing.clear();
    answer.retval = dbs_exec_request(EXE_ROW_CNTR, [&] { return dbs_exec_row_cntr(request, answer); });
    encode(out, answer);
    return true;
}

bool serve_view_message(al_stream& in, al_stream& out) {
    SqlViewRequest request;
    if (!decode(in, request)) return false;
    std::optional<qps_reply> reply;
    dbs_exec_request(SQL_VIEW_MESSAGE, [&] {
        reply = qs_read_token(in, request.view_id, request.s_id);
        return DbStatus();
    });
    if (!reply) return false;
    encode(out, SqlViewAnswer{request.view_id});
    if (qs_write_reply(out, *reply)) return true;
    sflush(out);
    return false;
}

constexpr std::array<RequestHandler, kRequestTypeCount> kHandlers = [] {
    std::array<RequestHandler, kRequestTypeCount> handlers{};
    handlers[ATT_SERVER] = serve<AttServerRequest, dbs_attach_server>;
    handlers[DET_SERVER] = serve<DetServerRequest, detach_server>;
    handlers[ATT_SESSION] = serve<AttSessionRequest, dbs_att_session>;
    handlers[DET_SESSION] = serve<DetSessionRequest, dbs_det_session>;
    handlers[EXE_TBL_CNTR] = serve<ExeTblCntrRequest, dbs_exec_tbl_cntr>;
    handlers[EXE_DB_CNTR] = serve<ExeDbCntrRequest, dbs_exec_db_cntr>;
    handlers[EXE_SESSION] = serve<ExeSessionRequest, dbs_exec_session_name>;
    handlers[EXE_SYSTEM] = serve<ExeSystemRequest, dbs_exec_system>;
    handlers[DD_INFO_TABLE] = serve<DdInfoTableRequest, store_dictionary>;
    handlers[PERMISSION] = serve<PermissionRequest, store_roles>;
    handlers[SQL_MESSAGE] = serve_sql_message;
    handlers[EXE_UPDATE] = serve_update;
    handlers[EXE_ROW_CNTR] = serve_row_request;
    handlers[SEND_COMPNR] = serve<SendCompnrRequest, dbs_store_company_maps>;
    handlers[AUDITCOLS] = serve<AuditColsRequest, store_audit_columns>;
    handlers[ALTER_TABLE] = serve<AlterTableRequest, dbs_exec_alter_table>;
    handlers[SQL_VIEW_MESSAGE] = serve_view_message;
    handlers[EXE_BLOB] = serve<ExeBlobRequest, dbs_exec_blob>;
    return handlers;
}();

}  // namespace

bool dbs_dispatch_request(al_stream& in, al_stream& out) {
    const int code = sgetc(in);
    if (code < 0) return false;
    if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\nMsg_type %d received.", code);
    dbs_errno = 0;
    const RequestHandler handler = code < kRequestTypeCount ? kHandlers[code] : nullptr;
    if (!handler || !handler(in, out)) {
        log_mesg("dbs", 0, "%s request of type %d; closing the connection", handler ? "Malformed" : "Unknown", code);
        return false;
    }
    return sflush(out) == 0;
}

void dbs_set_checkpoint_name(std::string name) {
    checkpoint_name() = std::move(name);
}

}  // namespace tarv::driver
