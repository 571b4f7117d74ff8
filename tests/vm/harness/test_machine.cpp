/*
 * Sets up a machine that has the test as its display and permission port, and runs assembled
 * programs on it. start() writes a program's image into the environment and starts a process from
 * it; run() lets the processes take turns, while show and the fatal messages append to `output`.
 */
#include "vm/harness/test_machine.h"

#include <cstdlib>

#include "env/log/log.h"
#include "text/locale.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"

namespace tarv::test {
namespace {

// Built-ins are plain functions, so they reach the test through this pointer, which refers to the
// machine constructed last.
TestMachine* the_test_machine = nullptr;

BuiltinResult exit_process(BuiltinCall& call) {
    process_terminate(call.process(), ExitReason::kKilled);
    return call.return_nothing();
}

BuiltinResult show(BuiltinCall& call) {
    for (int index = 0; index < call.argc(); ++index) the_test_machine->note(call.string_arg(index));
    if (the_test_machine->notes_ticks) the_test_machine->note(std::to_string(call.process().cpu.slice));
    return call.return_nothing();
}

constexpr builtin_entry kTestBuiltins[] = {{"exit", exit_process}, {"show", show, "void (...)"}};

}  // namespace

TestMachine::TestMachine() {
    the_test_machine = this;
    log_start_tool("ntvekta", kLogFile);
    TSSuse_default_locale();
    machine.ports.display = this;
    machine.ports.permissions = this;
    if (!machine.builtins.add({"test", kTestBuiltins}) || !init_process()) std::abort();
}

std::string TestMachine::install(std::string_view name, std::string_view image) const {
    return environment.write(name, image);
}

mir_process* TestMachine::start(const Assembler& program) {
    // Programs are called p1, p2 and so on in the order of their start, and the tests expect these
    // names in messages.
    return exec_process_ext(install("p" + std::to_string(++programs_), program.image()), StartState::kRunning);
}

const std::string& TestMachine::run() {
    run_processes();
    return output;
}

const std::string& TestMachine::run(const Assembler& program) {
    // Only `output` is cleared; `messages` and `message_pids` go on growing.
    output.clear();
    start(program);
    return run();
}

void TestMachine::note(std::string_view text) {
    output += output.empty() ? "" : "|";
    output += text;
}

void TestMachine::send_message(int32_t pid, MessageKind kind, std::string_view text) {
    messages.emplace_back(text);
    message_pids.push_back(pid);
    // The second message of a fatal pair is kept in `messages` alone.
    if (kind == MessageKind::kFatal && !text.starts_with("Can not continue")) note(text);
}

}  // namespace tarv::test
