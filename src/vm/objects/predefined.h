#pragma once

#include <span>
#include <vector>

#include "vm/process/process.h"

// The global variables that every process has without declaring them. All of these work on the current process.

namespace tarv {

struct PredefinedVariable {
    const char* name;
    uint32_t flags;
    uint32_t length = 0;  // of a string
    bool inherited = false;
};

/// The compiler's declarations are generated from these.
std::span<const PredefinedVariable> predefined_variables();

/// Makes sure that they exist with their proper types. Those that had to be made are added to `fresh`, without storage.
void init_extern_ptr(std::vector<mir_symbol*>& fresh);

void set_predefined_values();

/// Only who the user is. Also sets the first day of the week.
void set_root_predefined_values();

void inherit_predefined(const mir_process& parent);

}  // namespace tarv
