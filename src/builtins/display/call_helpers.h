// What the display built-ins share about their calls: the process's number on the link, the reply wait, and the
// checking of array arguments.
#pragma once

#include <cstdint>
#include <span>

#include "vm/builtin.h"

namespace tarv::builtins {

/// The link knows the initial process as 0.
int32_t link_pid(const mir_process& process);

/// Whether the sender has left its request to be answered: the built-in is then to run again.
bool awaited(BuiltinCall& call);

/// A LONG array of `dimensions` dimensions with data, or a fatal error ("Not an array", "Type mismatch") and
/// nothing.
std::span<int32_t> long_array_arg(BuiltinCall& call, int index, int dimensions = 1);

}  // namespace tarv::builtins
