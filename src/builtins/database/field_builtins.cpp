/*
 * Implements the built-ins for the current company, for stripping text fields, and for setting
 * table fields of another process. A company switch is carried through to the process's bound
 * tables, so that later actions on them use the new company. The transfer takes two calls:
 * brp.build stores a process number in an extension of the calling process, and brp.field looks
 * that process up and assigns to it.
 */
#include "builtins/database/families.h"
#include "builtins/database/tables.h"
#include "db/client/client.h"
#include "vm/process/scheduler.h"
#include "vm/values/assignment.h"

namespace tarv::builtins {
namespace {

BuiltinResult current_company(BuiltinCall& call) {
    return call.return_long(call.process().company);
}

BuiltinResult switch_company(BuiltinCall& call) {
    mir_process& process = call.process();
    const Compnr company = as_company(call.long_arg(0));
    const std::optional<int16_t> previous = mir_switch_company(process, company);
    // No previous company means that the switch was refused, which returns 0. The same company
    // returns 1 and leaves the tables alone.
    if (!previous || *previous == company) return call.return_bool(previous.has_value());
    for (const auto& entry : tables_of(process).entries()) {
        // Tables with a fixed company keep it. For the others, an existing cursor is moved to the
        // new company, and the company held with the fields is reset so that it does not go on
        // naming the old one.
        if (entry->fixed_company) continue;
        if (entry->cursor) c_set_handle_compnr(*entry->cursor, company);
        if (entry->fields) put_lval(entry->fields->company(), kNoCompnr);
    }
    return call.return_bool(true);
}

bool set_strip_mode(mir_symbol& symbol, bool on) {
    const bool is_text = symbol.has(sym::STRING | sym::TSS_STRING);
    if (is_text) symbol.set_flags(sym::STRIP_SYM, on);
    return is_text;
}

BuiltinResult table_strip_mode(BuiltinCall& call) {
    const pr_table* entry = table_of_handle(call.process(), call.long_arg(0));
    // The argument is tried as a handle first and as something that names a table second. A table
    // without fields counts as unknown.
    if (!entry) entry = table_named_by(call.process(), call.arg(0));
    if (!entry || !entry->fields) return call.return_long(-1);
    // The result is ignored on purpose: fields that hold no text are passed over, and a table made
    // up of such fields still gives 0.
    for (const TableFields::Field& field : entry->fields->fields()) set_strip_mode(*field.symbol, call.bool_arg(1));
    return call.return_long(0);
}

BuiltinResult symbol_strip_mode(BuiltinCall& call) {
    return call.return_long(set_strip_mode(call.arg(0), call.bool_arg(1)) ? 0 : -1);
}

/// The process whose fields brp.field assigns to.
struct FieldTransfer : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    // A process number, with 0 for none chosen.
    int32_t target = 0;
};

constexpr int32_t kNotFound = 2;

BuiltinResult choose_target(BuiltinCall& call) {
    int32_t& target = call.process().extension<FieldTransfer>().target;
    const int32_t pid = call.long_arg(0);
    if (pid != target) {
        // An unknown process clears the earlier choice, so that a following brp.field does not
        // write into the process chosen before.
        target = find_process(pid) ? pid : 0;
        call.set_error(target != 0 ? 0 : kNotFound);
    }
    return call.return_nothing();
}

/// Only the table fields and record buffers of the other process are open to it, not its other variables.
BuiltinResult transfer_field(BuiltinCall& call) {
    // Looked up again at each call, since the process may have ended after it was chosen. That is
    // why its number is kept and not a pointer.
    const mir_process* const target = find_process(call.process().extension<FieldTransfer>().target);
    mir_symbol* field = target ? target->find_global(call.stripped_arg(0)) : nullptr;
    // column_symbol_flags gives DD_NAME to table fields. A variable without it is treated like a
    // name that does not exist, so the caller gets 2 in both cases.
    if (field && !field->has(sym::DD_NAME)) field = nullptr;
    if (field) mir_assign_symbol(*field, call.arg(1));
    call.set_error(field ? 0 : kNotFound);
    return call.return_nothing();
}

// The two brp functions return nothing and report through e, while the others report through their
// result.
constexpr builtin_entry kFieldBuiltins[] = {
    {"get.compnr", current_company, "long ()", "The process's current company number."},
    {"compnr.check", switch_company, "[long] (long company)",
     "Switches the process to the company when it may use it; 1 when switched or already current, 0 when not allowed."},
    {"set.strip.mode", table_strip_mode, "[long] (long table.id, long mode)",
     "set.strip.mode(table, mode) has the table's text fields stripped of trailing blanks (mode not 0) or not; 0, or "
     "-1 for an unknown table."},
    {"set.symbol.strip.mode", symbol_strip_mode, "[long] (ref void variable, long mode)",
     "set.symbol.strip.mode(variable, mode) does the same for one text variable; 0, or -1 when it holds no text."},
    {"brp.build", choose_target, "void (long process)",
     "Chooses the process whose table fields brp.field sets; e becomes 0, or 2 when there is no such process."},
    {"brp.field", transfer_field, "void (const string name(), void value)",
     "brp.field(field, value) sets the table field of the process chosen by brp.build; e becomes 0, or 2 when there is "
     "no such field."},
};

}  // namespace

BuiltinFamily field_builtins() {
    return {"fields", kFieldBuiltins};
}

}  // namespace tarv::builtins
