#pragma once

#include <string_view>

#include "vm/objects/object_cache.h"
#include "vm/process/process.h"

namespace tarv {

/// Makes the root process "init", and makes it the current one. False when the display cannot be reached.
[[nodiscard]] bool init_process();

enum class StartState { kSleeping, kRunning };

/// Makes a child of the current process, which stays the current one. `name` is a session code or the path of an
/// object. Objects are loaded the way that `source`, or else the creator, wants its children to load them.
/// Null, after a message to the user, when the process cannot be started.
mir_process* exec_process_ext(std::string_view name, StartState state, Quiet quiet = Quiet::kNo,
                              const mir_process* source = nullptr);

/// The same for a running child of the root process that leads a group of its own: how the runtime starts a program.
mir_process* exec_detached_process(std::string_view name);

/// Starts such a program with one argument, a text that it is to show.
bool shell_print(std::string_view name, std::string_view text);

}  // namespace tarv
