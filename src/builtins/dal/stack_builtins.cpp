#include "builtins/dal/families.h"
#include "builtins/dal/stack.h"
#include "env/log/log.h"
#include "vm/builtin.h"

namespace tarv::builtins {
namespace {

std::string table_name_arg(BuiltinCall& call) {
    constexpr size_t kMaxName = 254;
    return call.stripped_arg(0, kMaxName);
}

void trace_top(const char* action, dal_stack& stack) {
    dal_trace("%s '%s' sp %d\n", action, stack.top().dal.name(), stack.top_index());
}

BuiltinResult exists(BuiltinCall& call) {
    const dal_stack* const stack = call.process().extensions.find<dal_stack>();
    if (!stack) return call.return_bool(false);
    const auto found = stack->descriptors.find(table_name_arg(call));
    return call.return_bool(found != stack->descriptors.end() && found->second->library);
}

BuiltinResult dal_push(BuiltinCall& call) {
    dal_stack& stack = call.process().extension<dal_stack>();
    const std::string table = table_name_arg(call);
    auto found = stack.descriptors.find(table);
    if (found == stack.descriptors.end()) {
        std::unique_ptr<dal_descriptor> dal = dal_load(call.process(), table);
        if (!dal) return BuiltinResult::kFailed;
        found = stack.descriptors.emplace(table, std::move(dal)).first;
    }
    stack.entries.emplace_back(*found->second);
    stack.variables.change_depth(1);
    trace_top("dal_push: pushed", stack);
    return call.return_nothing();
}

BuiltinResult top_name(BuiltinCall& call, dal_stack& stack) {
    return call.return_string(stack.top().dal.name());
}

BuiltinResult select_top(BuiltinCall& call, dal_stack& stack) {
    stack.variables.dal_select_predefs(stack.top().dal);
    trace_top("dal_select: selected", stack);
    return call.return_nothing();
}

BuiltinResult pop(BuiltinCall& call, dal_stack& stack) {
    trace_top("dal_pop: popped", stack);
    stack.entries.pop_back();
    stack.variables.change_depth(-1);
    if (!stack.entries.empty()) {
        stack.variables.dal_select_predefs(stack.top().dal);
        stack.select(stack.top().selected);
    }
    return call.return_nothing();
}

BuiltinResult select_field(BuiltinCall& call, dal_stack& stack) {
    dal_descriptor& dal = stack.top().dal;
    const std::string name = get_bounded_text(call.arg(0), kFieldNameLength, kStripBlanks | kCutSilently);
    const int32_t element = call.long_arg(1);
    dal_trace("dal_select_field: dal '%s' sp %d name '%s' element %d\n", dal.name(), stack.top_index(), name.c_str(),
              element);
    const dal_field* const field = dal.dal_find_field(name);
    if (!field || element < 1 || element > std::ssize(field->elements)) {
        log_mesg("DAL", kLogWarning, "__dal_select_field: field '%s' not found in dal '%s'\n", name.c_str(),
                 dal.name());
        return call.return_long(-1);
    }
    stack.select({dal, *field, element - 1});
    return call.return_long(0);
}

/// The built-ins' names, without their two underscores, head their trace lines.
void trace_call(const BuiltinCall& call, dal_stack& stack) {
    dal_trace("%s: dal '%s' sp %d\n", call.entry().name + 2, stack.top().dal.name(), stack.top_index());
}

template <DalPosition (*kEnd)(dal_descriptor&)>
BuiltinResult select_end(BuiltinCall& call, dal_stack& stack) {
    trace_call(call, stack);
    stack.select(kEnd(stack.top().dal));
    return call.return_nothing();
}

template <void (DalPosition::*kStep)()>
BuiltinResult select_neighbour(BuiltinCall& call, dal_stack& stack) {
    trace_call(call, stack);
    DalPosition position = stack.top().selected;
    (position.*kStep)();
    return call.return_bool(stack.select(position));
}

/// The first changed element, from `position` backwards, whose field has a hook that makes it valid.
BuiltinResult select_changed(BuiltinCall& call, dal_stack& stack, DalPosition position) {
    trace_call(call, stack);
    while (position.is_on_element() && !(position.field().hooks[kMakeValid] && position.element().mode != 0)) {
        position.previous();
    }
    return call.return_bool(stack.select(position));
}

BuiltinResult select_last_changed(BuiltinCall& call, dal_stack& stack) {
    return select_changed(call, stack, DalPosition::last(stack.top().dal));
}

BuiltinResult select_previous_changed(BuiltinCall& call, dal_stack& stack) {
    DalPosition position = stack.top().selected;
    position.previous();
    return select_changed(call, stack, position);
}

void set_marks(dal_stack& stack, int32_t dal_element::*mark, int32_t value) {
    for (dal_field& field : stack.top().dal.fields) {
        for (dal_element& element : field.elements) element.*mark = value;
    }
}

BuiltinResult reset_initial_fields(BuiltinCall& call, dal_stack& stack) {
    trace_call(call, stack);
    set_marks(stack, &dal_element::initial, 0);
    return call.return_nothing();
}

BuiltinResult reset_field_modes(BuiltinCall& call, dal_stack& stack) {
    trace_call(call, stack);
    set_marks(stack, &dal_element::mode, 0);
    set_marks(stack, &dal_element::check_derived, 0);
    return call.return_nothing();
}

BuiltinResult set_field_modes(BuiltinCall& call, dal_stack& stack) {
    const int32_t mode = call.long_arg(0);
    dal_trace("dal_reset_field_modes: dal '%s' sp %d new mode %d\n", stack.top().dal.name(), stack.top_index(), mode);
    set_marks(stack, &dal_element::mode, mode);
    return call.return_nothing();
}

template <BuiltinResult (*kWork)(BuiltinCall&, dal_stack&)>
BuiltinResult on_top(BuiltinCall& call) {
    dal_stack* const stack = filled_dal_stack(call.process());
    return stack ? kWork(call, *stack) : BuiltinResult::kFailed;
}

constexpr builtin_entry kStackBuiltins[] = {
    {"__dal_exists", exists, "long (const string table.name())",
     "1 when the process has loaded the table's data-access layer and it has an object, else 0; loads nothing."},
    {"__dal_push", dal_push, "void (const string table.name())",
     "Puts the table's data-access layer on top of the process's DAL stack."},
    {"__dal_top", on_top<top_name>, "string ()", "The table of the DAL on top of the stack."},
    {"__dal_select", on_top<select_top>, "void ()", "Points the table-level variables at the DAL on top of the stack."},
    {"__dal_pop", on_top<pop>, "void ()", "Takes the top DAL off the stack and selects the next one and its field."},
    {"__dal_select_field", on_top<select_field>, "[long] (const string column(), long element)",
     "__dal_select_field(column, element) selects the field of the top DAL; 0, or -1 when it has no such field."},
    {"__dal_select_first_field", on_top<select_end<DalPosition::first>>, "void ()",
     "Selects the first field of the top DAL."},
    {"__dal_select_last_field", on_top<select_end<DalPosition::last>>, "void ()",
     "Selects the last field of the top DAL."},
    {"__dal_select_next_field", on_top<select_neighbour<&DalPosition::next>>, "[long] ()",
     "Selects the next field element: 1, or 0 past the end."},
    {"__dal_select_prev_field", on_top<select_neighbour<&DalPosition::previous>>, "[long] ()",
     "Selects the previous field element: 1, or 0 before the start."},
    {"__dal_select_last_changed_mkv_field", on_top<select_last_changed>, "long ()",
     "Selects the last changed field of a multi-key value: 1, or 0 when there is none."},
    {"__dal_select_prev_changed_mkv_field", on_top<select_previous_changed>, "long ()",
     "Selects the previous changed field of a multi-key value: 1, or 0 when there is none."},
    {"__dal_reset_initial_fields", on_top<reset_initial_fields>, "void ()",
     "Clears the initial marks of all fields of the top DAL."},
    {"__dal_reset_field_modes", on_top<reset_field_modes>, "void ()",
     "Clears the modes and check marks of all fields of the top DAL."},
    {"__dal_set_field_modes", on_top<set_field_modes>, "void (long mode)",
     "Sets the mode of all fields of the top DAL."},
};

}  // namespace

BuiltinFamily dal_stack_builtins() {
    return {"DAL stack", kStackBuiltins};
}

}  // namespace tarv::builtins
