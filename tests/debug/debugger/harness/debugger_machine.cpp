/*
 * Builds a runtime inside the test process, joins it to a scripted debugger screen, and unplugs it
 * at the end. The constructor registers the built-ins and plugs in the screen. After that, install
 * compiles a source and returns the path that run takes. Messages sent while a program runs are
 * kept in a list and also in the screen's transcript.
 */
#include "debug/debugger/harness/debugger_machine.h"

#include <stdexcept>

#include "builtins/all/families.h"
#include "debug/debugger/debugger.h"
#include "env/log/log.h"
#include "support/runtime.h"
#include "vm/expression_hooks.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"

namespace tarv::test {

DebuggerMachine::DebuggerMachine() {
    log_start_tool("ntvekta", kLogFile);
    install_expression_hooks();
    machine.ports.display = this;
    machine.ports.database = &database;
    for (const BuiltinFamily& family : builtins::all_builtin_families()) {
        rows_.insert(rows_.end(), family.rows.begin(), family.rows.end());
    }
    debugger::plug_in_debugger(&screen);
    if (!machine.builtins.add({"all", rows_}) || !init_process()) throw std::runtime_error("no machine");
}

DebuggerMachine::~DebuggerMachine() {
    // The screen is a member and is about to be destroyed, so it is unplugged first.
    debugger::plug_in_debugger(nullptr);
    debugger::the_debugger() = {};  // the next machine is a runtime of its own, with the user's history unread
}

std::string DebuggerMachine::install(const std::string& name, std::string_view source) {
    install_program(environment, name, source, {"-l"});
    return environment.path(name);
}

void DebuggerMachine::run(const std::string& object) {
    if (!exec_process_ext(object, StartState::kRunning)) {
        throw std::runtime_error("cannot start " + object + ": " + (messages.empty() ? "" : messages.back()));
    }
    run_processes();
}

void DebuggerMachine::send_message(int32_t, MessageKind, std::string_view text) {
    messages.emplace_back(text);
    screen.transcript += "\n\r| " + std::string(text);
}

}  // namespace tarv::test
