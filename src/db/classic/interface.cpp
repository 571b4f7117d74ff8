/*
 * Carries a statement from its text to its rows or changes. Parsing builds the query tree and the
 * index of numbered variables. Execution breaks off an open scan, reads the remaining host
 * variables, and then either makes an UPDATE or DELETE at once or plans and opens a SELECT, whose
 * rows are fetched one by one. The statement's status ties the steps together: fetching needs an
 * execution or a retry that has opened the SELECT, and a break ends that. Errors reported during
 * an operation gather on the statement, and a Call turns them into the return value and qdm_errno.
 */
#include "db/classic/interface.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "db/classic/dump.h"
#include "db/classic/eval/block_rows.h"
#include "db/classic/eval/client_source.h"
#include "db/classic/eval/view_rows.h"
#include "db/classic/eval/view_sessions.h"
#include "db/classic/host_variables.h"
#include "db/classic/parser/parser.h"
#include "db/classic/plan/drivers.h"
#include "db/classic/plan/planner.h"
#include "db/classic/select_values.h"
#include "db/classic/trace.h"
#include "db/classic/update_delete.h"
#include "db/client/client.h"
#include "db/query/monitor.h"
#include "env/time/clock.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

using Status = SqlId::Status;

/// The bit of the resource dbcinit that saves the memory of the texts.
constexpr uint32_t kDropQueryTexts = 01;

/// One operation on a statement, which takes the errors that are found meanwhile.
class Call {
public:
    // Clears what the last operation left behind. Since result() takes a counted error for a
    // failure, an old one would make this operation fail too, under the old number.
    explicit Call(SqlId& query) : query_(query), errors_(query) {
        query.error_count = 0;
        query.error_number = 0;
        query.error_text.clear();
        qdm_errno = 0;
    }

    /// Errors that are only texts have no number of their own.
    int fail(int32_t otherwise = E_QDM_SQL) const {
        // The number that the statement already has comes first, then qdm_errno, then the caller's
        // default. A refused bind value that leaves neither number therefore ends as
        // E_QDM_PARAMETER_TYPE.
        if (query_.error_number == 0) query_.error_number = qdm_errno != 0 ? qdm_errno : otherwise;
        return qdm_fail(query_.error_number);
    }

    // Counted errors outweigh `succeeded`: a step that reports an error and still returns true
    // makes the operation fail.
    int result(bool succeeded, int32_t otherwise = E_QDM_SQL) const {
        if (!succeeded || query_.error_count > 0) return fail(otherwise);
        qdm_errno = 0;
        return 0;
    }

private:
    SqlId& query_;
    QueryErrorScope errors_;
};

/// A phase that the monitor saw start it also sees end.
class MonitoredPhase {
public:
    // The monitor's state is asked once and kept, so switching it during the phase cannot leave a
    // start without an end, or an end without a start.
    MonitoredPhase(const SqlId& query, QueryPhase phase) : qid_(query.qid), phase_(phase), monitored_(qmon_enabled()) {
        if (monitored_) qmon_phase_start(qid_, phase_);
    }
    ~MonitoredPhase() {
        if (monitored_) qmon_phase_end(qid_, phase_);
    }
    MonitoredPhase(const MonitoredPhase&) = delete;
    MonitoredPhase& operator=(const MonitoredPhase&) = delete;

private:
    // A copy, not a reference to the statement, because SqlClose destroys the statement before its
    // phase ends.
    uint32_t qid_;
    QueryPhase phase_;
    bool monitored_;
};

bool keeps_texts() {
    // The texts are kept despite the resource bit while one of these traces is on.
    return (db_resources().dbcinit & kDropQueryTexts) == 0 ||
           qp_tracing(kQpTraceQueryText | kQpTraceFetchTimes | kQpTraceDistribution);
}

/// A name such as "01" is no number, and is bound by its name only.
std::vector<qpc_hostvar*> numbered_variables(const std::vector<qpc_hostvar*>& variables) {
    // Slot n - 1 holds the variable named n, and the other slots stay null. Variables "1", "x" and
    // "3" give the first, null, and the third.
    std::vector<qpc_hostvar*> numbered(variables.size());
    for (qpc_hostvar* variable : variables) {
        const std::string_view name = variable->name;
        size_t number = 0;
        const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), number);
        // An empty name already fails the conversion, so front() is not reached for it. Refusing a
        // leading zero also refuses "0", for which number - 1 below would wrap around.
        if (failed != std::errc() || end != name.data() + name.size() || name.front() == '0') continue;
        // A number above the count of variables, such as "7" among three, gets no slot and is
        // found by its name in bind_at.
        if (number <= numbered.size()) numbered[number - 1] = variable;
    }
    return numbered;
}

bool parse(SqlId& query, std::string_view text, uint32_t mode) {
    if (qmon_enabled()) qmon_query_text(query.qid, query.trans_id, text);
    const MonitoredPhase phase(query, QueryPhase::kParse);
    qp_trace_call(query, "SqlParse: before parse");
    if (qp_tracing(kQpTraceCalls)) {
        qp_log(0, "Trans %d (%s) Mode %u Query:\n%s\n", query.trans_id, qp_transaction_name(query), mode & kParseSilent,
               std::string(text).c_str());
    }
    qpc_parse(query, text);
    // Runs only on a statement that parsed without errors. The general message is added only if
    // the check refused the statement without reporting a reason itself.
    if (query.error_count == 0 && qpc_check_update_delete(query.top()) != 0 && query.error_count == 0)
        qp_error("Restrictions on UPDATE/DELETE statements violated.");
    if (query.error_count > 0) {
        qp_error("Found %d errors during scanning/parsing .. Stopped.", query.error_count);
        return false;
    }
    query.matrix = qp_build_matrix(query);
    // Done after the parse, when the list of variables is complete, as its length sets the number
    // of slots.
    query.numbered = numbered_variables(query.hostvars);
    if (keeps_texts()) query.text = without_trailing_blanks(text);
    // The presence of `times` is what makes qp_query_next_row measure, so this trace has to be on
    // when the statement is parsed.
    if (qp_tracing(kQpTraceFetchTimes)) query.times.emplace();
    return true;
}

int bind_variable(SqlId& query, std::string_view name, qpc_hostvar* variable, const qp_value& value) {
    const Call call(query);
    const int length = static_cast<int>(name.size());
    if (qp_tracing(kQpTraceCalls)) qp_trace_call(query, "SqlBind for %.*s", length, name.data());
    // A name that the statement does not use counts as success, so a caller may offer more values
    // than the text needs.
    if (!variable) {
        if (qp_tracing(kQpTracePlanner)) qp_log(0, "Host variable '%.*s' not used in query", length, name.data());
        return 0;
    }
    // Marks the variable as bound explicitly, so that execution does not read the caller's
    // variable for it.
    variable->bound = true;
    return call.result(fill_where_var(*variable, value), E_QDM_PARAMETER_TYPE);
}

int bind_value(SqlId& query, std::string_view name, const qp_value& value) {
    const auto found = std::ranges::find(query.hostvars, name, &qpc_hostvar::name);
    return bind_variable(query, name, found == query.hostvars.end() ? nullptr : *found, value);
}

int bind_at(SqlId& query, int number, const qp_value& value) {
    // A number of 0 or less wraps to a huge index, fails the bounds test below and falls back to
    // the search by name. Number 2 gives index 1.
    const size_t index = static_cast<size_t>(number) - 1;
    qpc_hostvar* const variable = index < query.numbered.size() ? query.numbered[index] : nullptr;
    return variable ? bind_variable(query, variable->name, variable, value)
                    : bind_value(query, std::to_string(number), value);
}

// Ends a scan but keeps the statement usable: the views go back to their start and the row pool is
// emptied. The status then makes SqlFetch refuse until the next SqlExec or SqlRetry has opened the
// query.
void break_off(SqlId& query) {
    if (qp_tracing(kQpTraceCalls)) qp_trace_call(query, "SqlBreak");
    qp_print_fetch_times(query, "SqlBreak");
    const MonitoredPhase phase(query, QueryPhase::kBreak);
    for (eval_view* plan : query.plan.eval_views) qp_view_restart(*plan);
    for (db_view* view : query.plan.views) qc_dbv_reset_view(*view);
    rds_clear(query.plan.pool);
    query.status = Status::kBrokenOff;
}

/// The drivers must have the changes that the transaction has buffered before they read or change anything.
bool flush_updates(const SqlId& query) {
    if (c_before_statement(query.trans_id) == 0) return true;
    // A failed flush that left no number gets this one, so that the caller is not told only the
    // general E_QDM_SQL.
    qp_set_errno(qdm_errno != 0 ? qdm_errno : E_QDM_BUFFERED_UPDATE);
    return false;
}

bool attach_views(const SqlId& query) {
    // Stops at the first view that gets no entry. A restricted view needs none; for the others the
    // driver of the first table decides, so such a view must have a table.
    return std::ranges::all_of(query.plan.views, [](db_view* view) {
        return view->restricted || qc_dbv_view_entry_for(*view, *view->tables.front()->driver);
    });
}

// The operand is evaluated at each opening, so a limit may differ between executions. The limit is
// stored in the view of the top block, so planning has to come first.
bool set_row_limit(SqlId& query) {
    const qp_select& top = query.top();
    if (!top.rows) return true;
    ClientSource source(query.plan);
    qp_value rows;
    if (qp_expr_convert_operand(source, *top.rows, rows) != QpResult::kYes || !rows.is_number()) {
        qp_error("AS SET WITH x ROWS expects numeric value");
        return false;
    }
    eval_view& plan = *query.plan.view_of(top);
    // A negative value becomes 0: -5 gives a limit of 0, and 10 stays 10.
    plan.row_limit = std::max(get_bs4_value(rows), 0);
    if (qp_tracing(kQpTraceDetails)) qp_log(0, "Max rows %d\n", plan.row_limit);
    return true;
}

bool open_select(SqlId& query) {
    // The row of an earlier execution no longer counts, so SqlSaveRpoint does nothing until a new
    // row has been fetched.
    query.plan.has_row = false;
    if (!qp_plan_query(query)) return false;
    if (qp_tracing(kQpTraceQueryDump)) {
        qp_log(0, "Final dump:\n");
        qp_dump_query(query);
    }
    if (qp_tracing(kQpTraceDistribution)) qp_dump_distribution_plan(query);
    // The flush comes before the first row is read, and the status is set only after all three
    // succeed. A failed opening therefore leaves the statement in a state that SqlFetch refuses.
    if (!attach_views(query) || !flush_updates(query) || !set_row_limit(query)) return false;
    query.status = Status::kExecuted;
    return true;
}

bool qpc_exec_update_delete(SqlId& query) {
    if (!qpc_convert_set_values(query.top()) || !qpc_prepare_update_view(query)) return false;
    // This path does not set the status to kExecuted, so execute() does not break off the previous
    // run of such a statement; its subqueries are restarted here instead.
    for (eval_view* subquery : query.plan.eval_views) qp_view_restart(*subquery);
    if (!attach_views(query) || !flush_updates(query)) return false;
    if (qp_tracing(kQpTraceQueryDump)) {
        qp_log(0, "Update statement:\n");
        qp_dump_query_body(query.top(), 0, &query.plan);
    }
    const bool done = qpc_change_all_copies(*query.plan.views.back());
    // An error reported while the copies were changed makes the statement fail, whatever `done`
    // says.
    if (query.error_count > 0) return false;
    qp_trace_call(query, "SqlExec returns %d", done ? 0 : -1);
    if (!done && qp_tracing(kQpTraceCalls)) {
        qp_log(0, "Error %d Msg '%s'\n", query.error_number,
               query.error_text.empty() ? "<nil>" : query.error_text.c_str());
    }
    return done;
}

bool execute(SqlId& query, Compnr compnr) {
    // A saved point belongs to the scan it was taken in; a retry after this execution must not
    // resume there.
    query.retry_point_saved = false;
    if (query.status == Status::kExecuted || query.status == Status::kFetching) break_off(query);
    // After a retry the plan was made with the retry values. It is released once, with the flag
    // cleared, so that this execution plans the query from the beginning again.
    if (std::exchange(query.at_retry_point, false)) query.plan.release();

    const MonitoredPhase phase(query, QueryPhase::kExecute);
    query.compnr = compnr;
    put_integer(QDM_SHORT, query.compnr_bytes, query.compnr);
    if (!qp_bind_host_variables(query)) return false;
    // An UPDATE or DELETE is complete when this returns. A SELECT is only opened here, and its
    // rows are read by SqlFetch.
    if (!query.top().has(kSelectStatement)) return qpc_exec_update_delete(query);
    return qp_bind_select_parts(query) && open_select(query);
}

QpResult qp_query_next_row(SqlId& query) {
    const MonitoredPhase phase(query, QueryPhase::kFetch);
    eval_view& plan = *query.plan.view_of(query.top());
    // Without the fetch-time trace the clock is not read at all, as this runs for each row.
    if (!query.times) return qp_view_step(plan);
    const int32_t start = elapsed_millis();
    const QpResult result = qp_view_step(plan);
    query.times->add(elapsed_millis() - start, result == QpResult::kYes);
    return result;
}

/// The values in the retry condition change only with the plan, for the client may be evaluating that condition.
void qc_restore_retry(SqlId& query) {
    query.plan.release();
    // `saved` takes new points while `in_use` feeds the condition, so a save made during a scan
    // does not disturb the running plan. The plan is released first, and open_select then plans
    // with the new values.
    for (qp_retry::Column& column : query.top().retry->columns) {
        column.in_use = column.saved;
        column.value->value = column.in_use.value();
    }
    query.at_retry_point = true;
}

// Reads the values from the row fetched last, so the caller must have checked that there is one. A
// later save overwrites an earlier one.
void qc_save_retry_values(SqlId& query) {
    for (qp_retry::Column& column : query.top().retry->columns) {
        const qp_selpart& part = *column.part;
        constexpr RdsState kPresent = RdsState::kValue;
        column.saved.assign(qp_slot_value({&kPresent, qp_select_value(query, part), part.type}, part.column->column));
        if (!qp_tracing(kQpTraceDetails)) continue;
        qp_log(0, "Set retry value for vcol %s: ", part.column->column->name.c_str());
        qp_dump_value(column.saved.value());
    }
}

}  // namespace

std::unique_ptr<SqlId> SqlParse(std::string_view text, int32_t trans_id, uint32_t mode, SqlBinder& binder) {
    auto query = std::make_unique<SqlId>(binder, trans_id, text);
    query->silent = (mode & kParseSilent) != 0;
    query->where_used_mode = (mode & kParseWhereUsed) != 0;
    // Without a known transaction the statement keeps its initial timeout. SqlSetTimeOut may
    // replace either.
    if (const dbc_transaction* transaction = c_lookup_transaction(trans_id)) query->timeout = transaction->timeout;

    // Declared after the statement, so that on failure the error scope ends before the statement
    // is destroyed.
    const Call call(*query);
    if (!parse(*query, text, mode)) {
        // The statement and its error number vanish with the null result, so the number has to be
        // handed over in qdm_errno.
        qdm_errno = query->error_number != 0 ? query->error_number : E_QDM_BAD_QUERY;
        qp_trace_call(*query, "SqlParse failed: e = %d", qdm_errno);
        return nullptr;
    }
    query->status = Status::kParsed;
    // The silence asked for by the mode covers the parse only; errors of later operations are not
    // held back by it.
    query->silent = false;
    qp_trace_call(*query, "SqlParse: after parse (e = %d)", query->error_number);
    if (qp_tracing(kQpTraceQueryText)) qp_log(0, "Evaluated Query (QID : %u)\n%s\n", query->qid, qp_query_text(*query));
    qdm_errno = 0;
    return query;
}

int SqlBind(SqlId& query, std::string_view name, const SqlInput& value) {
    return bind_value(query, name, qp_input_value(value));
}

int SqlBindRaw(SqlId& query, std::string_view name, std::string_view bytes) {
    return bind_value(query, name, qp_value::of(bytes));
}

int SqlBindAt(SqlId& query, int number, const SqlInput& value) {
    return bind_at(query, number, qp_input_value(value));
}

int SqlBindRawAt(SqlId& query, int number, std::string_view bytes) {
    return bind_at(query, number, qp_value::of(bytes));
}

int SqlSelectBind(SqlId& query, std::string_view name, const std::shared_ptr<SqlVariable>& variable) {
    const Call call(query);
    qp_trace_call(query, "SqlSelectBind");
    bool found = false;
    // The loop goes on after a match, since several select parts may name the same variable. Parts
    // without a variable are skipped, so an empty name matches nothing.
    for (qp_selpart* part : query.top().parts) {
        if (part->hostvar.empty() || part->hostvar != name) continue;
        part->variable = variable;
        query.parts_bound = false;
        found = true;
    }
    if (!found && qp_tracing(kQpTracePlanner)) qp_log(0, "Select part %s not existing", std::string(name).c_str());
    return 0;
}

int SqlSetRdsFull(SqlId& query, int32_t rows) {
    const Call call(query);
    qp_trace_call(query, "SqlSetRdsFull");
    if (qp_tracing(kQpTraceCalls)) qp_log(1, "RDS_FULL: %d\n", rows);
    // A refused value leaves the earlier setting in force.
    if (rows < 1) {
        qp_error("RDS_FULL should be at least 1");
        return call.fail(E_QDM_BAD_ARGUMENT);
    }
    query.rds_full = rows;
    return 0;
}

// Takes effect at the first fetch of a scan, where the deadline is computed; a scan already being
// fetched keeps its deadline. 0 means no deadline.
int SqlSetTimeOut(SqlId& query, int32_t seconds) {
    const Call call(query);
    query.timeout = seconds;
    return 0;
}

int SqlExec(SqlId& query, Compnr compnr) {
    const Call call(query);
    // Checked here, as SqlFetch does: each set of a scan executes anew.
    if (qp_tracing(kQpTraceCalls)) qp_trace_call(query, "SqlExec before exec: (CompNr %03d)", compnr);
    const bool executed = execute(query, compnr);
    if (qp_tracing(kQpTraceCalls)) qp_trace_call(query, "SqlExec after  exec: (CompNr %03d)", compnr);
    return call.result(executed);
}

int SqlFetch(SqlId& query) {
    const Call call(query);
    // Checked here, as a row is fetched many times over: a call that traces nothing still costs its arguments.
    if (qp_tracing(kQpTraceCalls)) qp_trace_call(query, "SqlFetch before fetch");
    if (!query.top().has(kSelectStatement)) {
        qp_error("Query is not a SELECT statement; fetch not possible");
        return call.fail();
    }
    if (query.status != Status::kExecuted && query.status != Status::kFetching) {
        qp_error("Query should be in Exec Status or Eval Status");
        return call.fail();
    }
    // The status moves on even if this fetch finds nothing, so `first` is true once for each
    // opening.
    const bool first = std::exchange(query.status, Status::kFetching) == Status::kExecuted;
    // The time runs from the first fetch, not from SqlExec: at clock 1000 a timeout of 30 gives
    // the deadline 1030.
    if (first) query.deadline = query.timeout != 0 ? al_time() + query.timeout : 0;

    const QpResult result = qp_query_next_row(query);
    if (qp_tracing(kQpTraceCalls)) {
        qp_trace_call(query, "SqlFetch returns %d errno %d msg %s", static_cast<int>(result), query.error_number,
                      query.error_text.c_str());
    }
    // An empty result gives E_QDM_NO_RECORD, the end after earlier fetches E_QDM_END_OF_FILE.
    // has_row is left as it was, so SqlSaveRpoint still works after the last row.
    if (result == QpResult::kNo) return qdm_fail(first ? E_QDM_NO_RECORD : E_QDM_END_OF_FILE);
    query.plan.has_row = result == QpResult::kYes;
    if (!query.plan.has_row) {
        if (qp_tracing(kQpTraceCalls)) qp_log(0, "Error %d Msg %s\n", query.error_number, query.error_text.c_str());
        return call.fail();
    }
    qp_deliver_row(query);
    // An error number set during delivery reaches the caller in qdm_errno, while the 0 returned
    // still says that the row was fetched.
    qdm_errno = query.error_number;
    if (qp_tracing(kQpTraceCalls)) qp_trace_call(query, "SqlFetch after  fetch");
    return 0;
}

int SqlBreak(SqlId& query) {
    const Call call(query);
    break_off(query);
    return 0;
}

int SqlSaveRpoint(SqlId& query) {
    const Call call(query);
    if (!query.top().retry) return 0;
    qp_trace_call(query, "SqlSaveRpoint (%s)", query.top().has(kSelectRetryInclusive) ? "incl" : "excl");
    if (!query.plan.has_row) return 0;
    qc_save_retry_values(query);
    query.retry_point_saved = true;
    return 0;
}

int SqlRetry(SqlId& query) {
    const Call call(query);
    qp_trace_call(query, "SqlRetry");
    if (!query.top().retry) {
        qp_error("Not a RetryPoint query\n");
        return call.fail();
    }
    const MonitoredPhase phase(query, QueryPhase::kRetry);
    break_off(query);
    // With a newly saved point the scan resumes there. Without one the plan and its retry values
    // stay, so a second retry in a row resumes from the same point as the first.
    if (std::exchange(query.retry_point_saved, false)) qc_restore_retry(query);
    // The host variables are not read again from the caller, unlike in SqlExec.
    return call.result(qp_bind_select_parts(query) && open_select(query));
}

void SqlGetError(const SqlId& query) {
    qp_trace_call(query, "SqlGetError");
    if (qp_tracing(kQpTraceCalls)) qp_log(0, "Error %d Message %s\n", query.error_number, query.error_text.c_str());
}

// Takes over the statement, which must not be null, as it is used at once.
int SqlClose(std::unique_ptr<SqlId> query) {
    qp_trace_call(*query, "SqlClose");
    qp_print_fetch_times(*query, "SqlClose");
    const MonitoredPhase phase(*query, QueryPhase::kClose);
    // Destroyed explicitly while `phase` is alive, so that the monitor counts this work to the
    // close phase.
    query.reset();
    return 0;
}

}  // namespace tarv::classic
