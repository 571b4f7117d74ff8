// What only the shared memory server needs, beside shm_create.
#pragma once

#include <optional>

#include "ipc/shm_layout.h"

namespace tarv {

/// Whether this environment has a server, which may be this process.
bool shm_server_running();

/// Whether running processes have kept a segment alive. With `clear` it is emptied and moved to `address`.
bool shm_open_and_attach(bool clear, void* address);

/// Readable while a command waits; -1 in any process but the server.
int shm_command_semaphore();

/// Takes the waiting command and frees the channel for the next. Empty, after logging, when there is none.
std::optional<ShmCommand> shm_receive_command();

}  // namespace tarv
