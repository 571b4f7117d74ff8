#pragma once

#include <cstdint>
#include <string_view>

#include "vm/builtin_registry.h"
#include "vm/ports.h"

// A process can listen to the error messages of another, or to its own, and fetch them as XML.

namespace tarv::builtins {

/// Does nothing unless somebody listens to that process.
void xml_log_message(int32_t pid, std::string_view text);

/// Puts the fatal errors of a process in its log; for the program to add to the observers.
ProcessObserver& xml_fatal_error_log();

BuiltinFamily xml_log_builtins();

}  // namespace tarv::builtins
