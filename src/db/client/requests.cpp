/*
 * Carries out the exchange of one request and one answer with a database server, and builds the
 * requests for sessions, servers and transactions on it. The public functions encode their message
 * and pass it to c_request, which runs exchange and copies the outcome to qdm_errno. A message cut
 * short leaves the stream at an unknown position, so the server is marked out of step and exchange
 * refuses it from then on. Transaction commands also share the commit stamp and the list of
 * changed tables kept in dbc_transaction.
 */
#include "db/client/requests.h"

#include <cstdarg>
#include <cstdio>

#include "db/client/attach.h"
#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/request_trace.h"
#include "db/client/state.h"
#include "db/client/trace_records.h"
#include "env/log/checkpoints.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kMaxServerInfo = 256;

// Marks the server before building the failure. Nothing in these functions resets the mark, so
// each later exchange stops before it writes a byte.
DbFailure lose_step(dbc_server& server, dbc_request_type type) {
    server.out_of_step = true;
    return c_failure(E_QDM_CONNECTION_LOST, "server_death", "Request type %d to server %s was cut short", type,
                     server.definition->name.c_str());
}

// The precision of "%.*s" must be an int, and a string_view has no terminating NUL to stop at.
int width(std::string_view text) {
    return static_cast<int>(text.size());
}

// Sends one transaction command without attaching the server, which is left to the callers. On
// failure the stamp and the notifications of the transaction stay as they were.
DbStatus send_db_command(dbc_session& session, uint32_t command) {
    dbc_transaction& transaction = *session.transaction;
    // The stored stamp goes along only when changed tables have been collected; otherwise a
    // default one is sent.
    const CommitStamp stamp = transaction.notifications.empty() ? CommitStamp() : transaction.commit_stamp;
    ExeDbCntrAnswer answer;
    // Set before the exchange, because the answer is decoded into this same object.
    answer.command = command;
    if (const DbStatus sent = c_request(*session.server, ExeDbCntrRequest{session.s_id, command, stamp}, answer);
        !sent) {
        trace_request("<- EXE_DB_CNTR failed errno %d\n", sent.error());
        return sent;
    }
    // An answer without a stamp keeps the earlier one. With A already in the list, an answer
    // bringing B and then C makes it C, B, A.
    if (answer.stamp) transaction.commit_stamp = *answer.stamp;
    // Newest first on purpose: an answer's tables go in front, in the reverse of the order they arrived in.
    transaction.notifications.insert(transaction.notifications.begin(), answer.changed_tables.rbegin(),
                                     answer.changed_tables.rend());
    trace_request("<- EXE_DB_CNTR ok\n");
    return {};
}

void trace_db_command(const char* kind, const dbc_session& session, uint32_t command) {
    trace_request("-> EXE_DB_CNTR on %ssrv %p s_id %d action (%d)%s\n", kind, address(*session.server), session.s_id,
                  command_code(command), transaction_command_name(command_code(command)));
}

}  // namespace

// The arguments are evaluated by the caller even when tracing is off, so they should stay cheap
// and free of side effects.
void trace_request(const char* format, ...) {
    if (!qdm_debugging(kQdmDebugRequests)) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

namespace {

/// One request and its answer.
DbStatus exchange(dbc_server& server, dbc_request_type type, RequestWriter write, AnswerReader read) {
    // Both refusals come before the first byte is written, so a server that is not connected is
    // not marked out of step by them.
    if (!server.connected()) return DbFailure{E_QDM_NO_SERVER};
    if (server.out_of_step) return DbFailure{E_QDM_CONNECTION_LOST};
    al_stream& out = *server.streams.output;
    sputc(type, out);
    // The request type is already in the stream here, so a writer that gives up leaves half a
    // message behind and the connection cannot be used further.
    if (!write(out)) return lose_step(server, type);

    const std::optional<chkpnt_record> start = chkpnt_init() ? std::optional(chkpnt_get_times()) : std::nullopt;
    // The answer is read only after a successful flush. A failed flush and an unreadable answer
    // both end up as an empty value.
    const std::optional<int32_t> retval = ipc_flush_request(out) == 0 ? read(*server.streams.input) : std::nullopt;
    if (!retval) return lose_step(server, type);
    if (start) {
        static const std::string tag = formatted("db.%d", platform::process_id());
        chkpnt_write(*start, tag.c_str(), "DBC request type %2d: retval = %d", type, *retval);
    }
    // A nonzero return value is a failure reported in a complete answer, so the server stays in
    // step and can take the next request.
    return *retval == 0 ? DbStatus() : DbStatus(DbFailure{*retval});
}

}  // namespace

DbStatus c_request(dbc_server& server, dbc_request_type type, RequestWriter write, AnswerReader read) {
    const DbStatus answered = exchange(server, type, write, read);
    // The answer's number is also the client's last error, 0 after a success: the heads of the messages logged
    // meanwhile and the lock log's record of a transaction's end show it.
    qdm_errno = answered.error();
    return answered;
}

DbStatus c_exe_session(dbc_session& session, std::string& name) {
    const ExeSessionRequest request{.s_id = session.s_id, .text = name};
    trace_request("-> EXE_SESSION on server %p s_id %d code %d msglen %d (%s)\n", address(*session.server),
                  request.s_id, request.com_code, width(name), name.c_str());
    // Unlike c_exe_system, this does not attach the server: without a connection it succeeds and
    // leaves `name` unchanged.
    if (!session.server->connected()) {
        trace_request("<- EXE_SESSION ok (driver not activated)\n");
        return {};
    }
    TextAnswer answer;
    if (const DbStatus sent = c_request(*session.server, request, answer); !sent) {
        trace_request("<- EXE_SESSION error %d\n", sent.error());
        return sent;
    }
    trace_request("<- EXE_SESSION answer len %d (%s)\n", width(answer.text), answer.text.c_str());
    if (!answer.text.empty()) name = answer.text;
    return {};
}

DbResult<std::string> c_exe_system(dbc_server& server, int32_t code, std::string_view text) {
    if (const DbStatus attached = c_reattach_server(server); !attached) return DbFailure{attached.error()};
    trace_request("-> EXE_SYSTEM on server %p code %d msglen %d (%.*s)\n", address(server), code, width(text),
                  width(text), text.data());
    TextAnswer answer;
    if (const DbStatus sent = c_request(server, ExeSystemRequest{code, std::string(text)}, answer); !sent) {
        trace_request("<- EXE_SYSTEM error %d\n", sent.error());
        return DbFailure{sent.error()};
    }
    trace_request("<- EXE_SYSTEM answer len %d (%s)\n", width(answer.text), answer.text.c_str());
    return std::move(answer.text);
}

// The selector travels as a four-byte integer in the text of a system request. The answer is cut
// at its first NUL and then to kMaxServerInfo characters.
DbResult<std::string> c_inquire(dbc_server& server, int32_t selector) {
    std::string message;
    ByteWriter(message).write<int32_t>(selector);
    const DbResult<std::string> answer = c_exe_system(server, kSystemInquiry, message);
    if (!answer) return answer;
    return std::string(up_to_nul(*answer).substr(0, kMaxServerInfo));
}

// `n` counts from 1: with three servers 1 to 3 are valid, while 0 and 4 give nothing and set
// qdm_errno to E_QDM_NO_SERVER. The name and the specification come from the definition, so asking
// for them neither attaches the server nor sends a request.
std::optional<std::string> c_server_info(int n, int32_t selector) {
    const auto& servers = client_state().servers;
    if (n < 1 || static_cast<size_t>(n) > servers.size()) {
        qdm_errno = E_QDM_NO_SERVER;
        return std::nullopt;
    }
    dbc_server& server = *servers[static_cast<size_t>(n - 1)];
    if (selector == kServerInfoName) return server.definition->name;
    if (selector == kServerInfoSpecification) {
        return replace_all(server.definition->specification, {&kSettingSeparator, 1}, ",");
    }
    DbResult<std::string> answer = c_inquire(server, selector);
    if (!answer) {
        qdm_errno = answer.error();
        return std::nullopt;
    }
    return std::move(*answer);
}

DbStatus c_exe_db_cntr(dbc_session& session, uint32_t command) {
    if (const DbStatus attached = c_reattach_server(*session.server); !attached) return attached;
    trace_db_command("", session, command);
    // Created after the server is attached, so the attaching is not part of the timed action.
    const TimedServerAction timed(session, command);
    return send_db_command(session, command);
}

// Goes through the transaction's sessions in order, passing over servers that are not connected
// instead of attaching them. The list of notifications is emptied first, so the first audit server
// gets a default stamp; once an answer has named changed tables, the next servers get the stored
// stamp.
DbStatus c_exe_db_cntr_audit(dbc_transaction& transaction, uint32_t command) {
    transaction.notifications.clear();
    int32_t first_error = 0;
    for (dbc_session* session : transaction.sessions) {
        if (!session->server->is_audit()) continue;
        trace_db_command("(audit)", *session, command);
        if (!session->server->connected()) {
            trace_request("<- EXE_DB_CNTR ok (driver not activated)\n");
        } else if (const DbStatus sent = send_db_command(*session, command); !sent && first_error == 0) {
            // Only the first failure is kept and returned. If the second of three servers fails a
            // commit, the first has already carried it out, the third is sent the abort, and a
            // failure of that abort does not replace the error.
            first_error = sent.error();
            command = transaction_command_word(D_ABORT);
        }
    }
    return first_error == 0 ? DbStatus() : DbStatus(DbFailure{first_error});
}

// `message` is both request and answer: it is encoded first and then overwritten by decoding.
int c_sql_message(dbc_server& server, SqlMessage& message) {
    if (const DbStatus attached = c_reattach_server(server); !attached) return qdm_report(attached);
    trace_request("-> SQL_MESSAGE\n");
    const auto write = [&](al_stream& out) {
        encode(out, message);
        return true;
    };
    // This answer has no return value of its own, so one read whole counts as 0 and so as success.
    const auto read = [&](al_stream& in) { return decode(in, message) ? std::optional(0) : std::nullopt; };
    const int result = qdm_answer(c_request(server, SQL_MESSAGE, write, read));
    trace_request("<- SQL_MESSAGE ret %d\n", result);
    return result;
}

// Frames the caller's `write` and `read` with the view's own request and answer, all within one
// exchange. If either callback returns false the message counts as cut short, which puts the
// server out of step.
int c_sql_view_message(dbc_session& session, const void* view, int32_t& view_id, RequestWriter write,
                       FunctionRef<bool(al_stream& in)> read) {
    dbc_server& server = *session.server;
    if (const DbStatus attached = c_reattach_server(server); !attached) return qdm_report(attached);
    trace_request("-> SQL_MESSAGE: do sql_function on view %p from session %p\n", view, address(session));
    const SqlViewRequest request{view_id, session.s_id};
    SqlViewAnswer answer{view_id};
    const auto write_all = [&](al_stream& out) {
        encode(out, request);
        return write(out);
    };
    const auto read_all = [&](al_stream& in) {
        return decode(in, answer) && read(in) ? std::optional(0) : std::nullopt;
    };

    // Must be noted before the request, since the request itself can change it. A failure that
    // begins here is returned as E_QDM_ILLEGAL_STATE, while a server that was out of step
    // beforehand keeps E_QDM_CONNECTION_LOST.
    const bool was_in_step = !server.out_of_step;
    DbStatus sent = c_request(server, SQL_VIEW_MESSAGE, write_all, read_all);
    if (!sent && was_in_step) sent = DbFailure{E_QDM_ILLEGAL_STATE};
    const int result = qdm_answer(sent);
    trace_request("<- SQL_MESSAGE returns %d view_id %d (was %d)\n", result, answer.view_id, view_id);
    // Only a caller that came with 0 receives an id; one that already has an id keeps it whatever
    // the answer says.
    if (view_id == 0) view_id = answer.view_id;
    return result;
}

}  // namespace tarv
