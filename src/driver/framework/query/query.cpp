/*
 * Creates, finds, breaks and frees server-side queries, and records their errors. A registry owns
 * each query by its id, while the server's id table and the session's list refer to it, so
 * creating and freeing must keep all three in step. Blocks and tables live in the query's arena.
 * Of several errors in one request the first number and the last text remain, until they are
 * cleared.
 */
#include "driver/framework/query/query.h"

#include <unordered_map>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/query/query_messages.h"
#include "driver/framework/query/statement.h"
#include "driver/framework/query/table_view.h"
#include "driver/framework/query/update_query.h"
#include "driver/framework/server/server.h"
#include "env/log/log.h"

namespace tarv::driver {
namespace {

constexpr size_t kMaxErrorText = 3103;
/// A reported fault adds at most this much to the text; a name or value quoted in it can be long.
constexpr size_t kMaxReportedText = 1024;

// Owns the queries. Growth of the map moves only the pointers, so the address given to the id
// table stays valid until the entry is extracted.
std::unordered_map<int32_t, std::unique_ptr<qps_query>>& live_queries() {
    static std::unordered_map<int32_t, std::unique_ptr<qps_query>> queries;
    return queries;
}

/// a to z, then a0 to z9, then the table's number after a t: no two tables of a query share one, however many.
/// Each table past z9 is logged.
std::string alias_of(size_t position) {
    constexpr size_t kLetters = 26;
    constexpr size_t kDigits = 10;
    if (position < kLetters) return {static_cast<char>('a' + position)};
    // Position 30 becomes 4 after the letters and gives "a4"; position 285 gives "z9", and 286
    // falls through to "t287".
    if (position < kLetters + kLetters * kDigits) {
        position -= kLetters;
        return {static_cast<char>('a' + position / kDigits), static_cast<char>('0' + position % kDigits)};
    }
    log_mesg("alias", 0, "Max nr of table aliases exceeded\n");
    return "t" + std::to_string(position + 1);
}

}  // namespace

qps_query::qps_query(dbs_session* session) : session(session) {
    // The new block goes into `arena` and `blocks`, both initialised by the time this body runs.
    main = &qs_new_block(*this, nullptr);
}

void qps_query::report_error(std::string_view text) {
    // The number is settled before the text. An earlier number stays, yet the new text still
    // replaces the old one.
    qs_set_error(*this, qs_pending_error());
    qs_error_text(*this, text.substr(0, kMaxReportedText));
}

void qps_query::set_error_number(int number) {
    qs_set_error(*this, number);
}

void qps_query::add_error_text(std::string_view text) {
    // The joined text is cut at its end, so once the limit is reached further additions are lost.
    qs_error_text(*this, error_text + std::string(text));
}

int32_t qs_pending_error() {
    return dbs_errno != 0 ? dbs_errno : E_QDM_SQL;
}

qps_block& qs_new_block(qps_query& query, qps_block* outer) {
    return *query.blocks.emplace_back(query.arena.make<qps_block>(query, outer));
}

qps_table& qs_new_table(qps_query& query, dbs_dd& dd) {
    qps_table& table = *query.arena.make<qps_table>();
    table.name = dd.name;
    // Taken before the table is added, so the alias counts from 0 and `number` from 1: the first
    // table is "a" with number 1.
    table.alias = alias_of(query.tables.size());
    query.tables.push_back(&table);
    table.number = static_cast<int>(query.tables.size());
    table.company = &qs_table_use_column(query.arena, table, nullptr, QpFunction::kCompnr);
    qs_table_set_dd(table, dd);
    return table;
}

void qs_set_error(qps_query& query, int32_t number) {
    if (qp_tracing(kQpTraceDetails)) {
        qp_log(0, "Errno %d for query %u (original %d)\n", number, query.arena.id(), query.error);
    }
    // With 100 recorded, a later 304 is only traced. A number of 0 leaves the place free for the
    // next error.
    if (query.error == 0) query.error = number;
}

void qs_error_text(qps_query& query, std::string_view text) {
    query.error_text = text.substr(0, kMaxErrorText);
    if (qp_tracing(kQpTraceDetails)) {
        qp_log(0, "Errmsg '%s' for query %u\n", query.error_text.c_str(), query.arena.id());
    }
}

void qs_fail(qps_query& query, qps_status state) {
    if (query.error == 0) qs_set_error(query, qs_pending_error());
    // The state is replaced even when an earlier error keeps its number.
    query.state = state;
}

void qs_clear_error(qps_query& query) {
    // The state is left alone: a query that failed remains in its failure state.
    query.error = 0;
    query.error_text.clear();
}

qps_query* get_qps_top(int32_t& id, int32_t session_id) {
    dbs_id_table& ids = dbs_get_server().ids;
    // A nonzero id is only looked up; 0 creates a query and writes its new id back to the caller.
    if (id != 0) return ids.find<qps_query>(id);
    auto query = std::make_unique<qps_query>(ids.find<dbs_session>(session_id));
    query->session_id = session_id;
    id = query->id = ids.add(query.get());
    if (query->session) query->session->query_ids.push_back(id);
    return (live_queries()[id] = std::move(query)).get();
}

void update_query_handled_by_dbms(qps_query& query) {
    // Only OPTIMISED, EVAL and READY go on, so a second call after a break or a failure does
    // nothing.
    if (query.state <= QPS_STATUS_PARSED || query.state == QPS_STATUS_BREAK || query.state >= QPS_STATUS_ERROR) return;
    if (query.changes_rows()) dbs_log_trace("update_query_handled_by_dbms\n");
    // A select is READY once the end of its rows has reset its evaluation: the client breaks it before each set.
    const bool broken = query.changes_rows() ? break_update_query(query)
                                             : query.state == QPS_STATUS_READY || qs_reset_evaluation(query);
    if (broken) {
        query.state = QPS_STATUS_BREAK;
    } else {
        // A statement whose cursor could not be broken is not executed again.
        qs_fail(query, query.changes_rows() ? QPS_STATUS_ERROR : QPS_STATUS_EVAL_ERROR);
    }
}

void qs_free_query(int32_t query_id) {
    // The extracted entry keeps the query alive until this function returns, so the steps below
    // can still use it. An unknown or already freed id ends here.
    const auto entry = live_queries().extract(query_id);
    if (!entry) return;
    qps_query& query = *entry.mapped();
    const KeepErrno keep;
    update_query_handled_by_dbms(query);
    if (query.changes_rows()) close_update_query(query);
    for (qps_statement* statement : query.statements) statement->close();
    if (query.session) std::erase(query.session->query_ids, query_id);
    dbs_get_server().ids.release(query_id);
}

}  // namespace tarv::driver
