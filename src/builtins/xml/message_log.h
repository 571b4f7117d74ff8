#pragma once

#include <cstdint>
#include <string_view>

#include "vm/builtin_registry.h"

// A process can listen to the error messages of another, or to its own, and fetch them as XML.

namespace tarv::builtins {

/// Does nothing unless somebody listens to that process.
void xml_log_message(int32_t pid, std::string_view text);

BuiltinFamily xml_log_builtins();

}  // namespace tarv::builtins
