/*
 * Reads one view request from a stream, carries it out on a query and writes the answer that the
 * query's state calls for. `qs_read_token` works in a fixed order: breaks, closes, settings, then
 * the command. Outcomes are left in `query.state` and in the query's error fields rather than
 * returned, and `qs_write_reply` later turns them into one answer. Settings that cannot be taken
 * fail the query, and the command is then not run.
 */
#include "driver/framework/query/query_messages.h"

#include "db/query/rds_dump.h"
#include "db/query/view_message.h"
#include "driver/common/errors.h"
#include "driver/framework/query/companies.h"
#include "driver/framework/query/description_reader.h"
#include "driver/framework/query/rounds.h"
#include "driver/framework/query/update_query.h"
#include "driver/framework/server/query_monitor.h"
#include "driver/framework/server/server.h"
#include "env/texts/error_texts.h"
#include "platform/clock.h"

namespace tarv::driver {
namespace {

using Command = ViewRequest::Command;

/// The queries of the row actions are not the client's to touch.
qps_query* client_query(uint32_t id) {
    qps_query* query = dbs_get_server().ids.find<qps_query>(static_cast<int32_t>(id));
    return query && !query->has(kQueryOfRowActions) ? query : nullptr;
}

// An unknown id is reported, but the ids after it are still handled.
void qs_break_message(const std::vector<uint32_t>& ids) {
    for (const uint32_t id : ids) {
        if (qps_query* query = client_query(id)) {
            update_query_handled_by_dbms(*query);
        } else {
            qp_illegal_condition("qs_parse");
        }
    }
    // Errors raised by the breaks must not be taken for errors of the rest of the request.
    dbs_errno = 0;
}

// Unknown ids are passed over in silence, unlike in a break. Each id is looked up afresh, so one
// that is listed twice is freed once.
void qs_close_message(const std::vector<uint32_t>& ids) {
    for (const uint32_t id : ids) {
        if (const qps_query* query = client_query(id)) qs_free_query(query->id);
    }
}

// The result is false in every case, so that a caller can report and fail in one return statement.
bool misplaced(const char* what) {
    qp_set_errno(E_QDM_ILLEGAL_STATE);
    qp_error("Illegal view message: %s", what);
    return false;
}

bool qs_read_values(std::deque<qps_holder>& holders, std::vector<ViewBinding>& bindings) {
    for (auto& [position, value] : bindings) {
        // Positions count from 0: with three holders, 0 to 2 are taken and 3 is refused. Values
        // before the refused one have been stored by then.
        if (position >= holders.size()) return misplaced("a value for no variable");
        if (!qs_take_value(holders[position], value)) return false;
    }
    return true;
}

bool take_input_rows(qps_query& query, const rds_block& rows) {
    if (!query.sets.inputs || !rds_load_block(*query.sets.inputs, rows)) return misplaced("input rows that do not fit");
    // Whoever reads the rows next has to start at the first one, not where loading ended.
    rds_rewind(*query.sets.inputs);
    return true;
}

bool qs_read_allowed_compnrs(qps_query& query, std::vector<Compnr>& companies) {
    // Once the query has tables, a list may replace an earlier one but not come for the first
    // time.
    if (!query.tables.empty() && !query.allowed_compnrs) return misplaced("a company list after the first fetch");
    query.allowed_compnrs = std::move(companies);
    return true;
}

// A statement, a timeout or the prepared mark does not count. A fetch that brings only a timeout
// therefore goes on with the current execution.
bool starts_execution(const ViewRequest& request) {
    return request.compnr || !request.hostvars.empty() || request.subquery_results || request.input_rows ||
           request.allowed_compnrs || request.row_limit;
}

/// A company in which a table of the query has no dictionary fails this execution only: the next one may name another.
bool switch_company(qps_query& query, Compnr company, qps_status& failure) {
    if (qs_find_query_dd(query, company)) return true;
    failure = QPS_STATUS_EVAL_ERROR;
    return false;
}

/// False with the state into which the query fails.
bool take_settings(qps_query& query, ViewRequest& request, qps_status& failure) {
    if (request.statement) {
        if (!query.description.tables.empty()) return misplaced("a second statement");
        if (!qs_accept_description(query, std::move(*request.statement))) return false;
    }
    // An empty table list in the description means that no statement has come yet. A request
    // without a command then succeeds, and its other settings are dropped.
    if (query.description.tables.empty()) return request.command == Command::kNone || misplaced("no statement");
    // This has to come before the new values are stored below, which would otherwise change under
    // an execution in progress.
    if (query.state != QPS_STATUS_READY && starts_execution(request)) update_query_handled_by_dbms(query);

    if (request.prepared) query.flags |= kQueryPrepared;
    if (request.row_limit && query.main->result == BlockResult::kRows) {
        // A limit that is negative as a signed 32-bit number becomes 0: -5 is stored as 0.
        query.main->row_limit = std::max(static_cast<int32_t>(*request.row_limit), 0);
    }
    if (request.timeout) {
        // The deadline is a point in time in whole seconds: a timeout of 30 taken at second 1000
        // gives 1030.
        query.deadline =
            std::chrono::duration_cast<std::chrono::seconds>(platform::wall_time()).count() + *request.timeout;
    } else if (query.state > QPS_STATUS_EVAL) {
        // Up to QPS_STATUS_EVAL an earlier deadline stays, so that further fetches remain under
        // it.
        query.deadline = 0;
    }
    // The first failure skips the rest. Only the company switch sets `failure`; the other steps
    // leave the value that the caller put there.
    return (!request.compnr || switch_company(query, *request.compnr, failure)) &&
           qs_read_values(query.hostvars, request.hostvars) &&
           (!request.subquery_results || qs_read_values(query.subquery_results, *request.subquery_results)) &&
           (!request.input_rows || take_input_rows(query, *request.input_rows)) &&
           (!request.allowed_compnrs || qs_read_allowed_compnrs(query, *request.allowed_compnrs));
}

/// Missing dictionaries are asked for once.
bool build_tree(qps_query& query) {
    // On a second call the state is no longer QPS_STATUS_NEW, so the check is skipped and the
    // reading is tried whatever is still missing.
    if (query.state == QPS_STATUS_NEW && !qs_missing_dictionaries(query).empty()) {
        query.state = QPS_STATUS_DD_MISSING;
    } else if (qs_read_query(query)) {
        query.state = QPS_STATUS_PARSED;
    } else {
        qs_fail(query, QPS_STATUS_ERROR);
    }
    return query.state == QPS_STATUS_PARSED;
}

void run_command(qps_query& query, Command command) {
    // A failed evaluation refuses only further fetches, whereas QPS_STATUS_ERROR refuses both
    // commands.
    if (query.state == QPS_STATUS_ERROR || (query.state == QPS_STATUS_EVAL_ERROR && command == Command::kFetch)) {
        return qs_set_error(query, E_QDM_SQL);
    }
    // Statements that change rows need kExecute and the others kFetch. A fetch on an update
    // compares true with false and is refused.
    if (query.changes_rows() != (command == Command::kExecute)) {
        misplaced("the wrong command for the statement");
        return qs_fail(query, QPS_STATUS_ERROR);
    }
    // The session is the one that the id named when the query was made; it runs only while that is attached.
    if (!query.session || !query.session->has(kSessionAttached)) {
        dbs_find_table_session(query.session_id);
        return qs_fail(query, QPS_STATUS_ERROR);
    }
    // It lives until the function returns, so it spans the building of the tree as well as the
    // run.
    const MonitoredQuery monitored(static_cast<int32_t>(query.description.qid));
    // No error is set here, as `build_tree` has already left the state that the reply tells.
    if (query.state < QPS_STATUS_PARSED && !build_tree(query)) return;
    if (command == Command::kFetch) {
        qs_fetch_message(query);
    } else {
        qs_exec_update(query);
    }
}

// The earlier error is cleared first, so that the version error is the one told. QPS_STATUS_FATAL
// makes `qs_write_reply` end the conversation after that answer.
void give_up(qps_query& query) {
    qs_clear_error(query);
    qs_set_error(query, E_QDM_WRONG_VERSION);
    qs_error_text(query, qdm_errno_text(E_QDM_WRONG_VERSION));
    query.state = QPS_STATUS_FATAL;
}

bool write_rows(al_stream& out, qps_query& query) {
    const bool last = query.state == QPS_STATUS_READY;
    if (qp_tracing(kQpTraceDetails)) {
        qp_log(0, last ? "Result after QPS_STATUS_READY:\n" : "Result after QPS_STATUS_EVAL:\n");
        qp_rds_process_rows(*query.sets.outputs, true);
    }
    return write_view_answer(out, {last ? ViewAnswer::Kind::kLastRows : ViewAnswer::Kind::kMoreRows},
                             query.sets.outputs.get());
}

}  // namespace

std::optional<qps_reply> qs_read_token(al_stream& in, int32_t& query_id, int32_t session_id) {
    // For an id of 0, `query_id` receives the new id here, and the lookup after the closes depends
    // on it.
    qps_query* query = query_id == 0 ? get_qps_top(query_id, session_id) : client_query(query_id);
    if (!query) return std::nullopt;
    qs_clear_error(*query);
    // One request is carried out at a time; reading each into the same one keeps the room of its lists. Never
    // destroyed, as what a failed request left in it may need other things that the end of the program destroys.
    static ViewRequest& request = *new ViewRequest;
    // A request that could not be read whole is not carried out even in part; the query only
    // reports the error.
    if (!read_view_request(in, request)) {
        give_up(*query);
        return qps_reply{query};
    }

    qs_break_message(request.breaks);
    qs_close_message(request.closes);
    const bool only_lists = request.command == Command::kNone && !(request.breaks.empty() && request.closes.empty());
    if (!request.closes.empty()) query = client_query(query_id);  // a close may have freed it; a break keeps it
    // A request that did nothing but close its own query ends well with an empty reply. With a
    // command in it there is no query left to run, and the conversation is over.
    if (!query) return only_lists ? std::optional(qps_reply{}) : std::nullopt;

    const QueryErrorScope scope(*query);
    if (qps_status failure = QPS_STATUS_ERROR; !take_settings(*query, request, failure)) {
        // The failure state is set last, because it is what the reply is chosen by.
        update_query_handled_by_dbms(*query);
        qs_fail(*query, failure);
    } else if (request.command != Command::kNone) {
        run_command(*query, request.command);
    }
    return qps_reply{only_lists ? nullptr : query};
}

bool qs_write_reply(al_stream& out, qps_reply reply) {
    using Kind = ViewAnswer::Kind;
    // Nothing is written for a request that only broke or closed queries, yet the conversation
    // goes on.
    if (!reply.query) return true;
    qps_query& query = *reply.query;
    switch (query.state) {
        case QPS_STATUS_DD_MISSING:
            return write_view_answer(out, {Kind::kDictionariesMissing, qs_missing_dictionaries(query)}, nullptr);
        case QPS_STATUS_EVAL:
        case QPS_STATUS_READY:
            return query.changes_rows() ? write_view_answer(out, {Kind::kSuccess}, nullptr) : write_rows(out, query);
        case QPS_STATUS_EVAL_ERROR:
        case QPS_STATUS_ERROR:
        case QPS_STATUS_FATAL:
            // The error is written before the state is tested, so a fatal one still reaches the
            // client. A failed write gives false as well.
            return write_view_answer(out, {Kind::kError, {}, query.error, query.error_text}, nullptr) &&
                   query.state != QPS_STATUS_FATAL;
        case QPS_STATUS_BREAK: qp_log(0, "Came at break\n"); return true;
        default: qp_illegal_condition("qs_parse"); return true;
    }
}

}  // namespace tarv::driver
