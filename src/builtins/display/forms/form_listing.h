// The forms of a process as the runtime's reports list them: the information block that the runtime writes when it
// stops or a process fails, and the process list that an administrator asks for.
#pragma once

#include <string>
#include <vector>

#include "vm/ports.h"

namespace tarv::builtins {

/// Each form of the set, its name followed by "*" for the current form.
std::vector<std::string> form_list(mir_process& process);

/// Writes "forms read:" and a line for each form (name, title, "*" for the current one) into the information block.
ProcessObserver& form_listing();

}  // namespace tarv::builtins
