#include "vm/machine.h"

#include <cassert>

namespace tarv {
namespace {

Machine* the_machine = nullptr;

}  // namespace

Machine::Machine() {
    assert(!the_machine);
    the_machine = this;
}

Machine::~Machine() {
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

Ports& ports() {
    return the_machine->ports;
}

}  // namespace tarv
