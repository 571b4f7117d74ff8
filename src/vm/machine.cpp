#include "vm/machine.h"

#include <cassert>

#include "ipc/timers.h"
#include "vm/process/termination.h"

namespace tarv {
namespace {

Machine* the_machine = nullptr;

}  // namespace

Machine::Machine() {
    assert(!the_machine);
    the_machine = this;
}

Machine::~Machine() {
    unlink_all_processes();
    if (root) al_timer_kill_process(root->pid);
    root.reset();
    make_current(nullptr);
    the_machine = nullptr;
}

Machine& machine() {
    return *the_machine;
}

Settings& settings() {
    return the_machine->settings;
}

SchedulerState& scheduler_state() {
    return the_machine->scheduler;
}

Ports& ports() {
    return the_machine->ports;
}

}  // namespace tarv
