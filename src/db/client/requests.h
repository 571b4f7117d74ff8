// The request cycle, and the requests that concern a whole server, session or transaction. One request is under way at
// a time. All are traced on standard error under kQdmDebugRequests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"
#include "db/protocol/server_messages.h"

namespace tarv {

/// The answer's return value; nothing when it could not be read whole.
using AnswerReader = FunctionRef<std::optional<int32_t>(al_stream& in)>;

/// Sends a request to a connected server and reads the answer, whose return value is the failure. When either message
/// is cut short the server is out of step, and this and all later requests fail with E_QDM_CONNECTION_LOST.
DbStatus c_request(dbc_server& server, dbc_request_type type, RequestWriter write, AnswerReader read);

template <typename Request>
DbStatus c_request(dbc_server& server, const Request& request, typename Request::Answer& answer) {
    const auto write = [&](al_stream& out) {
        encode(out, request);
        return true;
    };
    const auto read = [&](al_stream& in) { return decode(in, answer) ? std::optional(answer.retval) : std::nullopt; };
    return c_request(server, Request::kType, write, read);
}

template <typename Request>
DbStatus c_request(dbc_server& server, const Request& request) {
    typename Request::Answer answer;
    return c_request(server, request, answer);
}

/// Names the session for the driver's logs. An answer that is not empty replaces `name`.
DbStatus c_exe_session(dbc_session& session, std::string& name);

/// The answer's text. A server that is not connected is attached first.
DbResult<std::string> c_exe_system(dbc_server& server, int32_t code, std::string_view text);
/// Asks the driver about itself: kInquireRelease and the like.
DbResult<std::string> c_inquire(dbc_server& server, int32_t selector);

/// `command` is the word of a TransactionCommand. An audit server's answer to a commit is kept in the transaction.
DbStatus c_exe_db_cntr(dbc_session& session, uint32_t command);
/// The same for all audit servers of the transaction that are connected. After a failure the rest are told to abort.
DbStatus c_exe_db_cntr_audit(dbc_transaction& transaction, uint32_t command);

}  // namespace tarv
