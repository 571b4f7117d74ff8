/*
 * Runs a view at its driver and hands out the rows one by one. qp_dbv_fetch reads from the output
 * set and calls refill when that is used up; fetch_state then decides between a new run, the next
 * batch, the next group of companies and the end. view.remote notes what the driver has been told,
 * so a repeated run sends only the settings that changed. Updates and deletes build the same first
 * request but expect a plain success instead of rows.
 */
#include "db/classic/eval/view_rows.h"

#include <algorithm>

#include "db/classic/dump.h"
#include "db/classic/eval/block_rows.h"
#include "db/classic/eval/client_source.h"
#include "db/classic/eval/view_description.h"
#include "db/classic/eval/view_sessions.h"
#include "db/classic/plan/drivers.h"
#include "db/classic/sql_id.h"
#include "db/common/errors.h"
#include "db/query/rds_dump.h"
#include "env/time/clock.h"

namespace tarv::classic {
namespace {

using enum QpResult;
using FetchState = db_view::FetchState;

/// The statement when the driver does not know it, and the settings that differ from what it was last told.
void add_settings(db_view& view, ViewRequest& request) {
    const SqlId& query = view.query;
    DriverCopy& remote = view.remote;
    if (remote.id == 0) {
        request.statement = std::make_unique<ViewStatement>(qp_dbv_describe(view));
        request.prepared = view.block.has(kSelectPrepared) && query.plan.views.size() == 1;
        // Version 0 belongs to a variable that never had a value, so after this each one that has
        // a value counts as changed and is sent. The list also needs its full size before the loop
        // below indexes it.
        remote.hostvar_versions.assign(view.hostvars.size(), 0);
    }
    const int32_t row_limit = view.takes_row_limit ? query.plan.view_of(view.block)->row_limit : 0;
    // The exchange stores the new limit and yields the old: 10 after 10 sends nothing, 20 after 10
    // sends 20.
    if (std::exchange(remote.row_limit, row_limit) != row_limit) request.row_limit = row_limit;
    // Without a company the driver keeps the one it was last told.
    if (query.compnr >= 0 && std::exchange(remote.compnr, query.compnr) != query.compnr) request.compnr = query.compnr;
    for (size_t position = 0; position < view.hostvars.size(); ++position) {
        const qpc_hostvar& variable = *view.hostvars[position];
        if (std::exchange(remote.hostvar_versions[position], variable.version) == variable.version) continue;
        request.add_hostvar(static_cast<uint8_t>(position)).value.variable.assign(variable.value.value());
    }
}

// Positions follow view.subqueries, as do the numbers of the kSubqueryView operands in the
// description. Unlike host variables, the results go with each new run, with no test for a change.
// False when a subquery fails.
bool add_subquery_results(const db_view& view, ViewRequest& request) {
    if (view.subqueries.empty()) return true;
    request.subquery_results.emplace();
    for (uint8_t position = 0; const qp_select* subquery : view.subqueries) {
        eval_view& plan = *view.query.plan.view_of(*subquery);
        if (!qp_subquery_evaluate(plan)) return false;
        request.subquery_results->push_back({position++, {plan.value}});
    }
    return true;
}

// Builds the one input row: for each record the current entry of the source view, then the columns
// copied from their slots. The source views must therefore stand on a row. A view without an input
// set sends nothing and succeeds.
bool qc_dbv_put_input_row(db_view& view, ViewRequest& request) {
    if (!view.sets.inputs) return true;
    qp_rds& inputs = *view.sets.inputs;
    std::vector<char> row(inputs.row_size);
    for (const qp_input_record& record : view.inputs) {
        rds_put_long(inputs.columns[record.rds_in], row, record.source->sets.outputs->cur_entry);
        for (size_t position = record.rds_in; const qp_colref* use : record.columns) {
            rds_column& column = inputs.columns[++position];
            const qp_slot& slot = view.query.plan.slot_of(*use);
            // The row's fields have fixed places and lengths, so a slot of another size means that
            // plan and row layout disagree.
            if (slot.bytes.size() != column.length()) {
                qp_illegal_condition("qc_dbv");
                qp_set_errno(E_QDM_ILLEGAL_STATE);
                return false;
            }
            column.state = *slot.state;
            copy_bytes(slot.bytes, column.bytes(Row(row)));
        }
    }
    // Emptied first, so that the request carries this row and none from an earlier run.
    rds_reset(inputs);
    if (!rds_put_row(inputs, row)) return false;
    if (qp_tracing(kQpTraceWire)) {
        qp_log(0, "RdsIn:\n");
        qp_dbv_dump_tables(view);
        rds_info(inputs);
    }
    request.input_rows = rds_to_block(inputs);
    return request.input_rows.has_value();
}

ViewRequest& new_request(db_view& view, ViewRequest::Command command) {
    // The view has a single request that is used again and again, so a pointer to the previous one
    // now shows the new content.
    view.request.clear();
    view.request.command = command;
    return view.request;
}

/// The request that starts a run of a view that has its session.
ViewRequest* first_request(db_view& view, ViewRequest::Command command) {
    ViewRequest& request = new_request(view, command);
    // The steps that can fail come before add_settings, which notes settings as told. Were one to
    // fail after it, changes would be noted that never went out, and later runs would leave them
    // out.
    if (!add_subquery_results(view, request) || !qc_dbv_put_input_row(view, request)) return nullptr;
    // The driver gets the time that is left and not the moment: a deadline of 100 at time 70 gives
    // 30.
    if (view.query.deadline != 0) request.timeout = static_cast<int32_t>(view.query.deadline - al_time());
    add_settings(view, request);
    return &request;
}

bool receive_rows(db_view& view, ViewRequest& request, int round) {
    // Set ahead, so that an early return leaves the view failed. From then on refill gives an
    // error until qc_dbv_reset_view is called.
    view.fetch_state = FetchState::kFailed;
    const auto answer = qc_dbv_send_request(view, request);
    // A failed request can detach the view, which clears the id; there is then no run that a break
    // could stop.
    view.remote.started = view.remote.id != 0;
    if (answer != ViewAnswer::Kind::kMoreRows && answer != ViewAnswer::Kind::kLastRows) {
        if (answer) qp_set_errno(E_QDM_ILLEGAL_STATE);
        return false;
    }
    view.fetch_state = answer == ViewAnswer::Kind::kMoreRows ? FetchState::kMoreRows : FetchState::kLastRows;
    if (qp_tracing(kQpTraceWire)) {
        qp_log(0, "After fetch(%d)\n", round);
        rds_info(*view.sets.outputs);
    }
    rds_rewind(*view.sets.outputs);
    return true;
}

bool start_run(db_view& view, const qp_driver& driver, std::optional<std::vector<Compnr>> companies) {
    // The break has to be queued before the fetch, to travel with that request or ahead of it.
    // Queued later, it would hit the new run.
    qc_dbv_queue_break(view);
    if (!qc_dbv_view_entry_for(view, driver)) return false;
    ViewRequest* const request = first_request(view, ViewRequest::Command::kFetch);
    if (!request) return false;
    request->allowed_compnrs = std::move(companies);
    return receive_rows(view, *request, 1);
}

bool continue_run(db_view& view) {
    // The rows that were received are used up; the next batch comes into an empty set.
    rds_reset(*view.sets.outputs);
    // The command is enough, for the driver has had everything else with the first request. The 2
    // appears only in the trace, whichever batch this is.
    return receive_rows(view, new_request(view, ViewRequest::Command::kFetch), 2);
}

bool evaluate_companies(db_view& view) {
    const qp_table& table = *view.tables.front();
    ClientSource source(view.query.plan);
    std::vector<qp_value> values;
    for (const qpc_compnr_spec* spec : table.compnr_specs) {
        if (qp_expr_convert_operand(source, *spec->value, values.emplace_back()) != kYes) return false;
    }
    const auto companies = qp_compnr_values_to_list(values);
    if (!companies) return false;
    if (qp_tracing(kQpTraceEvaluation)) {
        qp_log(0, "Evaluated CompnrSet for %s\n", table.name.c_str());
        for (const int32_t company : *companies) qp_log(1, "%03d\n", company);
    }
    view.companies_left = *companies;
    // Nothing has been run yet. This state makes the loop in qp_dbv_fetch come back to refill,
    // which starts the first group or, with no companies at all, ends with kNo.
    view.fetch_state = FetchState::kLastRows;
    return true;
}

/// Runs the view for those of the companies that are left which lie on the same driver as the first.
bool qc_dbv_next_compnr_group(db_view& view) {
    const qp_driver* driver = nullptr;
    std::vector<Compnr> group;
    // Takes the whole list and puts back those that lie elsewhere. If 100 and 300 are on one
    // driver and 200 on another, the first call runs {100, 300} and leaves {200} for the next. The
    // list must not be empty, or no driver would be found; refill sees to that.
    for (const int32_t company : std::exchange(view.companies_left, {})) {
        const qp_driver* const holder = qp_driver_for_company(*view.tables.front(), company);
        if (!holder) return false;
        if (!driver) driver = holder;
        if (holder == driver) {
            group.push_back(static_cast<Compnr>(company));
        } else {
            view.companies_left.push_back(company);
        }
    }
    return start_run(view, *driver, std::move(group));
}

/// Asks for rows when those that were received are used up.
QpResult refill(db_view& view) {
    switch (view.fetch_state) {
        case FetchState::kRestart:
            if (view.restricted) return evaluate_companies(view) ? kYes : kError;
            return start_run(view, *view.tables.front()->driver, std::nullopt) ? kYes : kError;
        case FetchState::kMoreRows: return continue_run(view) ? kYes : kError;
        case FetchState::kLastRows:
            if (view.companies_left.empty()) return kNo;
            return qc_dbv_next_compnr_group(view) ? kYes : kError;
        default: qp_set_errno(E_QDM_SQL); return kError;
    }
}

}  // namespace

void qc_dbv_reset_view(db_view& view) {
    // A view that is still to be started has nothing to empty.
    if (view.fetch_state == FetchState::kRestart) return;
    qc_dbv_queue_break(view);
    view.fetch_state = FetchState::kRestart;
    // The next run works the companies out again, as their expressions may have other values by
    // then. The driver's copy in view.remote stays, so the statement need not be sent again.
    view.companies_left.clear();
    if (view.sets.outputs) rds_reset(*view.sets.outputs);
    if (view.sets.inputs) rds_reset(*view.sets.inputs);
}

QpResult qp_dbv_fetch(db_view& view) {
    // A loop, because a refill need not bring a row: working out the companies brings none, and an
    // empty batch leads on to the next.
    while (rds_at_end(*view.sets.outputs)) {
        if (const QpResult refilled = refill(view); refilled != kYes) return refilled;
    }
    return rds_fetch_next(*view.sets.outputs);
}

bool qpc_send_update_view(db_view& view) {
    ViewRequest* const request = first_request(view, ViewRequest::Command::kExecute);
    // Any other answer counts as failure, even one with rows. Nothing here marks the view as
    // started, so this command leaves no break to be queued.
    return request && qc_dbv_send_request(view, *request) == ViewAnswer::Kind::kSuccess;
}

}  // namespace tarv::classic
