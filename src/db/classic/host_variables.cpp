/*
 * Gives host variables their values before a query runs and watches over their types.
 * fill_where_var sets a single variable, while qp_bind_host_variables goes through a query's
 * variables, reads those that still need a value and refreshes the current date and time. Both
 * store through change, and the version it counts up tells add_settings which values the driver
 * still lacks.
 */
#include "db/classic/host_variables.h"

#include "env/time/clock.h"
#include "env/time/dates.h"
#include "util/overloaded.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

/// False when the variable has that value already.
bool change(qpc_hostvar& variable, const qp_value& value) {
    const qp_value old = variable.value.value();
    // Version 0 means that no value was ever set, so the first one counts as a change even if it
    // equals what the variable holds already. Later equal values keep the version and are not sent
    // again.
    if (variable.version != 0 && old.kind == value.kind && old.integer == value.integer &&
        old.real.value == value.real.value && old.text == value.text) {
        return false;
    }
    variable.value.assign(value);
    ++variable.version;
    return true;
}

void trace_value(const qp_value& value) {
    switch (value.kind) {
        case QpCode::kLong: return qp_log(1, "Value(int): %d\n", value.integer);
        case QpCode::kDouble: return qp_log(1, "Value(dbl): %f\n", value.real.value);
        // The copy supplies the closing NUL that %s needs.
        default: return qp_log(1, "Value(str): '%s'\n", std::string(value.text).c_str());
    }
}

std::optional<SqlInput> read_external(SqlId& query, qpc_hostvar& variable) {
    // The variable is created once and kept, but its value is read at each call.
    if (!variable.variable) variable.variable = query.binder.create_variable(variable.name);
    if (!variable.variable) {
        qp_error("Extern var '%s' not found", variable.name.c_str());
        return std::nullopt;
    }
    std::optional<SqlInput> input = variable.variable->get();
    if (!input) qp_error("Get value of extern var '%s' failed", variable.name.c_str());
    return input;
}

}  // namespace

qp_value qp_input_value(const SqlInput& input) {
    return std::visit(Overloaded{[](int32_t integer) { return qp_value::of(integer); },
                                 [](double real) { return qp_value::of(qp_double{real}); },
                                 [](std::string_view text) { return qp_value::of(up_to_nul(text)); }},
                      input);
}

bool fill_where_var(qpc_hostvar& variable, const qp_value& value) {
    const QpType kind = value.is_number() ? QpType::kNumber : QpType::kString;
    // As long as neither type is expected, the first value settles it: after 5 the variable
    // refuses 'abc'.
    if (variable.expected == (value.is_number() ? QpType::kString : QpType::kNumber)) {
        qp_error("Illegal type assigned to %s, expected %s", variable.name.c_str(),
                 qp_value_kind_name(variable.expected));
        return false;
    }
    variable.expected = kind;
    if (change(variable, value) && qp_tracing(kQpTraceCalls)) trace_value(value);
    return true;
}

bool qp_bind_host_variables(SqlId& query) {
    bool all_fit = true;
    for (qpc_hostvar* variable : query.hostvars) {
        // A variable that is not bound is read anew each time, even if it has a value.
        if (variable->bound && variable->version != 0) continue;
        if (is_digit(variable->name.front())) {
            qp_error("Pseudo var '%s' not binded before classic_sql_exec()", variable->name.c_str());
            return false;
        }
        const std::optional<SqlInput> input = read_external(query, *variable);
        if (!input) return false;
        if (qp_tracing(kQpTraceCalls)) qp_log(0, "Automatic Bind for %s\n", variable->name.c_str());
        // The call stands before `all_fit`, so that it still runs after a misfit and the remaining
        // variables are checked too.
        all_fit = fill_where_var(*variable, qp_input_value(*input)) && all_fit;
    }
    // These two skip the type check. On the same day the date keeps its version.
    if (query.current_date) change(*query.current_date, qp_value::of(al_today()));
    if (query.current_timestamp) change(*query.current_timestamp, qp_value::of(static_cast<int32_t>(al_time())));
    return all_fit;
}

}  // namespace tarv::classic
