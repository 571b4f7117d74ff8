/*
 * Builds a machine inside the test process and runs programs in it. The constructor gathers the
 * rows of the built-in families and redirects dummy to hand_over, which calls on_dummy of the
 * machine constructed last. A program is installed first, and the path this gives is what run
 * takes.
 */
#include "builtins/builtin_machine.h"

#include <stdexcept>

#include "builtins/all/families.h"
#include "env/log/log.h"
#include "support/runtime.h"
#include "vm/expression_hooks.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"

namespace tarv::test {
namespace {

// The function in a built-in's row is a plain pointer without room for an object, hence this
// global.
BuiltinMachine* the_machine = nullptr;

BuiltinResult hand_over(BuiltinCall& call) {
    // on_dummy must be set before a program calls dummy, as calling an empty std::function throws.
    the_machine->on_dummy(call);
    return call.return_nothing();
}

}  // namespace

BuiltinMachine::BuiltinMachine(Store store) : environment(store) {
    the_machine = this;
    log_start_tool("ntvekta", kLogFile);
    install_expression_hooks();
    machine.ports.display = this;
    for (const BuiltinFamily& family : builtins::all_builtin_families()) {
        rows_.insert(rows_.end(), family.rows.begin(), family.rows.end());
    }
    // The rows are redirected before they are added to the machine.
    for (builtin_entry& row : rows_) {
        if (row.name == std::string_view("dummy")) row.function = hand_over;
    }
    if (!machine.builtins.add({"all", rows_}) || !init_process()) throw std::runtime_error("no machine");
}

std::string BuiltinMachine::install(std::string_view source) {
    install_program(environment, "program", source);
    return environment.path("program");
}

void BuiltinMachine::run(const std::string& object) {
    if (!exec_process_ext(object, StartState::kRunning)) throw std::runtime_error("cannot start " + object);
    run_processes();
}

}  // namespace tarv::test
